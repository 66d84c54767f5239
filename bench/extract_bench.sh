#!/usr/bin/env bash
# Whole-archive extraction: vzextract against Info-ZIP unzip, bsdtar and 7z.
#
# Builds a reproducible Deflate archive of mixed files, mostly small, taken from this
# machine's /usr (sorted by path, each file at most 2 MB, until MEGABYTES of input are taken:
# the default 400 gives an archive of about 100 MB here; all files
# dated 2023-11-14, zipped with `zip -q -r -X`), then extracts it into an empty directory with
# every tool, round by round in turn, and prints the median wall time and the peak memory
# (maximum resident set size from /usr/bin/time -v) of each.  A second, smaller archive shows
# whether vzextract's peak memory grows with the archive's size.
#
#   bench/extract_bench.sh [VZEXTRACT] [ROUNDS] [MEGABYTES]
#
# VZEXTRACT defaults to build/vzextract; the work directory is $BENCH_DIR or
# ${TMPDIR:-/tmp}/vzbench (the archives are kept there between runs).
set -euo pipefail

VZ=${1:-build/vzextract}
ROUNDS=${2:-7}
MB=${3:-400}
WORK=${BENCH_DIR:-${TMPDIR:-/tmp}/vzbench}
VZ=$(readlink -f "$VZ")
mkdir -p "$WORK"

for tool in zip unzip bsdtar 7z /usr/bin/time; do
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

# run TOOL ARCHIVE: one extraction into an empty directory; prints "seconds peak-kB".
run() {
  local tool=$1 archive=$2 out="$WORK/out"
  rm -rf "$out"
  mkdir -p "$out"
  local cmd
  case $tool in
    vzextract) cmd=("$VZ" -r "$archive" "$out") ;;
    unzip) cmd=(unzip -o -q "$archive" -d "$out") ;;
    bsdtar) cmd=(bsdtar -xf "$archive" -C "$out") ;;
    7z) cmd=(7z x -y -bd -bso0 -bsp0 "-o$out" "$archive") ;;
  esac
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$WORK/time.txt" "${cmd[@]}" >/dev/null 2>"$WORK/err.txt" || {
    echo "$tool failed:" >&2; cat "$WORK/err.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  local peak
  peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$WORK/time.txt")
  echo "$(echo "$end - $start" | bc) $peak"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

make_archive big "$MB"
make_archive small $(( MB / 4 ))
make_archive large $(( MB / 2 )) 1048575  # few members of 1 to 2 MB each
BIG="$WORK/big.zip"
SMALL="$WORK/small.zip"
files=$(unzip -Z1 "$BIG" | grep -vc '/$' || true)
echo "archive: $(du -m "$BIG" | cut -f1) MB compressed, $files files," \
  "$(unzip -Zt "$BIG" | awk '{print int($3 / 1048576)}') MB uncompressed; $ROUNDS rounds"

TOOLS=(vzextract unzip bsdtar 7z)
declare -A times peaks
for ((r = 0; r < ROUNDS; r++)); do
  # The order turns each round so that no tool always runs first.
  for ((i = 0; i < ${#TOOLS[@]}; i++)); do
    tool=${TOOLS[$(( (i + r) % ${#TOOLS[@]} ))]}
    read -r secs peak < <(run "$tool" "$BIG")
    times[$tool]+="$secs "
    peaks[$tool]=$peak
  done
done

vz_median=$(echo "${times[vzextract]}" | tr ' ' '\n' | grep . | median)
printf '%-10s %10s %10s %12s %14s\n' tool median_s min_s vs_vzextract peak_rss_MB
for tool in "${TOOLS[@]}"; do
  m=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | median)
  mn=$(echo "${times[$tool]}" | tr ' ' '\n' | grep . | sort -g | head -1)
  printf '%-10s %10.3f %10.3f %11.2fx %14.1f\n' "$tool" "$m" "$mn" \
    "$(echo "$m / $vz_median" | bc -l)" "$(echo "${peaks[$tool]} / 1024" | bc -l)"
done

# Peak memory against the archive: the loaded directory grows with the number of members;
# nothing grows with the size of the data.
for name in small big large; do
  read -r _ peak < <(run vzextract "$WORK/$name.zip")
  echo "vzextract peak memory: $name.zip $(du -m "$WORK/$name.zip" | cut -f1) MB," \
    "$(unzip -Z1 "$WORK/$name.zip" | grep -vc '/$') files: $((peak / 1024)) MB"
done
rm -rf "$WORK/out"
