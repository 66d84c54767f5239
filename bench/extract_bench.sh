#!/usr/bin/env bash
# Whole-archive extraction: vzextract against `tar xf` of the same files from an uncompressed
# tar (what writing the files alone costs), bsdtar, Info-ZIP unzip and 7z on the Deflate
# archive.
#
# Builds a reproducible Deflate archive of mixed files, mostly small, taken from this
# machine's /usr (sorted by path, each file at most 2 MB, until MEGABYTES of input are taken:
# the default 400 gives an archive of about 100 MB here; all files dated 2023-11-14, zipped
# with `zip -q -r -X`) and a tar of the same files (`bsdtar -cf big.tar @big.zip`), then
# extracts with every tool round by round, the order turning each round.  Prints per tool the
# medians of the CPU time (user + system, wait4), the wall time and the peak memory, and the
# medians of the per-round ratios vzextract / tool (CPU and wall).
#
#   bench/extract_bench.sh [VZEXTRACT ...]       (default: build/vzextract)
#   ROUNDS=9 MODE=overwrite OUT_DIR=/tmp/x bench/extract_bench.sh /tmp/vzextract-old build/vzextract
#
# Several vzextract binaries run interleaved in the same rounds (before and after a change);
# the ratios are those of the last one.
# MODE=fresh (default): every run extracts into an empty directory.
# MODE=overwrite: every tool extracts again over the files of its own earlier run (one
#   untimed run fills its directory first).  tar, bsdtar, unzip and 7z remove or truncate an
#   earlier file before they write the new one; vzextract never destroys an earlier file
#   before the new one is complete.  Read-only files of its earlier run are made writable
#   before it runs (it refuses to replace a read-only file).
# MODE=startup: vzextract against unzip on an archive of one 60-byte member, ROUNDS (default
#   here 40) runs of each in turn.
# The archives are kept in $BENCH_DIR (default ${TMPDIR:-/tmp}/vzbench) between runs; the
# extracted trees go to OUT_DIR (default $BENCH_DIR/out): a tmpfs shows the CPU cost alone, a
# disk adds the file system's own work (there the file system is synced before each run, so
# that no run pays for the write-back of the one before).
set -euo pipefail

MODE=${MODE:-fresh}
[ "$MODE" = startup ] && ROUNDS=${ROUNDS:-40}
ROUNDS=${ROUNDS:-7}
MB=${MEGABYTES:-400}
WORK=${BENCH_DIR:-${TMPDIR:-/tmp}/vzbench}
RUSAGE=$(cd "$(dirname "$0")" && pwd)/rusage.py
BINARIES=("$@")
[ ${#BINARIES[@]} -eq 0 ] && BINARIES=(build/vzextract)
for i in "${!BINARIES[@]}"; do BINARIES[$i]=$(readlink -f "${BINARIES[$i]}"); done
mkdir -p "$WORK"
OUT=${OUT_DIR:-$WORK/out}
OUT=$(mkdir -p "$OUT" && mktemp -d "$OUT/x.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
FSTYPE=$(df --output=fstype "$OUT" | tail -1)

for tool in zip unzip bsdtar 7z tar python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# make_archive NAME MEGABYTES [MINSIZE]: the first files of the sorted list (of files of at
# least MINSIZE, default any) up to that size.
make_archive() {
  local name=$1 limit=$(( $2 * 1024 * 1024 )) min=${3:-0}
  local zipfile="$WORK/$name.zip"
  [ -f "$zipfile" ] && return
  local stage="$WORK/stage-$name"
  rm -rf "$stage"
  mkdir -p "$stage"
  find /usr/include /usr/share /usr/lib -type f -size -2049k -size +"$min"c -readable \
      -printf '%p\t%s\n' \
      2>/dev/null \
    | LC_ALL=C sort \
    | awk -F'\t' -v limit="$limit" '{ if (total + $2 > limit) exit; total += $2; print $1 }' \
      >"$WORK/$name.list" || true  # awk stops early: sort and find see a closed pipe
  bsdtar -cf - -T "$WORK/$name.list" 2>/dev/null | bsdtar -xf - -C "$stage"
  find "$stage" -exec touch -h -d @1700000000 {} +
  (cd "$stage" && TZ=UTC zip -q -r -X "$zipfile" usr)
  rm -rf "$stage"
}

# command_for TOOL ARCHIVE DIR: the command line of one extraction, in the array `cmd`.
command_for() {
  local tool=$1 archive=$2 out=$3
  case $tool in
    vzextract*) cmd=("${BINARIES[${tool#vzextract#}]}" -r "$archive" "$out") ;;
    tar) cmd=(tar xf "${archive%.zip}.tar" -C "$out") ;;
    unzip) cmd=(unzip -o -q "$archive" -d "$out") ;;
    bsdtar) cmd=(bsdtar -xf "$archive" -C "$out") ;;
    7z) cmd=(7z x -y -bd -bso0 -bsp0 "-o$out" "$archive") ;;
  esac
}

# run TOOL ARCHIVE: one timed extraction; appends "round tool figures" to results.txt.
run() {
  local tool=$1 archive=$2 out="$OUT/$1"
  if [ "$MODE" = overwrite ]; then
    # vzextract refuses to replace a read-only file (as the original platform does); the
    # archive has such members, so its earlier files are made writable first.
    [ "${tool#vzextract}" = "$tool" ] || chmod -R u+w "$out"
  else
    rm -rf "$out"
    mkdir -p "$out"
  fi
  command_for "$tool" "$archive" "$out"
  # On a disk every run starts without the dirty pages of the one before.
  [ "$FSTYPE" = tmpfs ] || sync -f "$OUT"
  local figures
  figures=$(python3 "$RUSAGE" "${cmd[@]}")
  [ "${figures##* }" = 0 ] || { echo "$tool failed ($figures): ${cmd[*]}" >&2; exit 1; }
  echo "$round $tool $figures" >>"$WORK/results.txt"
}

# report: the table of results.txt; the ratios are those of the last vzextract.
report() {
  python3 - "$WORK/results.txt" "vzextract#$(( ${#BINARIES[@]} - 1 ))" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    rnd, tool, wall, user, system, kb, rc = line.split()
    rows.setdefault(tool, {})[rnd] = (float(wall), float(user) + float(system), int(kb))
ref = rows[sys.argv[2]]
med = statistics.median
print("%-12s %8s %8s %12s %12s %10s" % ("tool", "CPU s", "wall s", "vz/tool CPU",
                                         "vz/tool wall", "peak MB"))
for tool, byround in rows.items():
    vals = list(byround.values())
    cpu_ratio = med(ref[r][1] / v[1] for r, v in byround.items())
    wall_ratio = med(ref[r][0] / v[0] for r, v in byround.items())
    print("%-12s %8.3f %8.3f %12.2f %12.2f %10.1f" % (
        tool, med(v[1] for v in vals), med(v[0] for v in vals), cpu_ratio, wall_ratio,
        med(v[2] for v in vals) / 1024))
PY
}

TOOLS=()
for i in "${!BINARIES[@]}"; do TOOLS+=("vzextract#$i"); done
: >"$WORK/results.txt"

if [ "$MODE" = startup ]; then
  TINY="$WORK/tiny.zip"
  if [ ! -f "$TINY" ]; then
    printf '%060d' 0 >"$WORK/tiny.txt"
    (cd "$WORK" && zip -q -X tiny.zip tiny.txt && rm tiny.txt)
  fi
  TOOLS+=(unzip)
  for ((round = 0; round < ROUNDS; round++)); do
    for ((i = 0; i < ${#TOOLS[@]}; i++)); do run "${TOOLS[$(( (i + round) % ${#TOOLS[@]} ))]}" "$TINY"; done
  done
  echo "start-up: archive of one 60-byte member, $ROUNDS runs each, medians;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in "${!BINARIES[@]}"; do echo "vzextract#$i = ${BINARIES[$i]}"; done
  report
  exit 0
fi

make_archive big "$MB"
BIG="$WORK/big.zip"
[ -f "$WORK/big.tar" ] || bsdtar -cf "$WORK/big.tar" "@$BIG"
files=$(unzip -Z1 "$BIG" | grep -vc '/$' || true)
TOOLS+=(tar bsdtar unzip 7z)
if [ "$MODE" = overwrite ]; then
  for tool in "${TOOLS[@]}"; do
    mkdir -p "$OUT/$tool"
    command_for "$tool" "$BIG" "$OUT/$tool"
    "${cmd[@]}" >/dev/null
  done
fi
for ((round = 0; round < ROUNDS; round++)); do
  for ((i = 0; i < ${#TOOLS[@]}; i++)); do run "${TOOLS[$(( (i + round) % ${#TOOLS[@]} ))]}" "$BIG"; done
done

echo "archive: $(du -m "$BIG" | cut -f1) MB compressed, $files files," \
  "$(unzip -Zt "$BIG" | awk '{print int($3 / 1048576)}') MB uncompressed; mode $MODE into" \
  "$FSTYPE; $ROUNDS rounds, medians;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!BINARIES[@]}"; do echo "vzextract#$i = ${BINARIES[$i]}"; done
report

# Peak memory against the archive: the loaded directory grows with the number of members;
# nothing grows with the size of the data.
if [ -z "${SKIP_MEMORY:-}" ]; then
  make_archive small $(( MB / 4 ))
  make_archive large $(( MB / 2 )) 1048575  # few members of 1 to 2 MB each
  for name in small big large; do
    rm -rf "$OUT/mem" && mkdir -p "$OUT/mem"
    command_for "vzextract#$(( ${#BINARIES[@]} - 1 ))" "$WORK/$name.zip" "$OUT/mem"
    read -r _ _ _ peak _ < <(python3 "$RUSAGE" "${cmd[@]}")
    echo "vzextract peak memory: $name.zip $(du -m "$WORK/$name.zip" | cut -f1) MB," \
      "$(unzip -Z1 "$WORK/$name.zip" | grep -vc '/$') files: $((peak / 1024)) MB"
  done
fi
