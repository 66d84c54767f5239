#!/usr/bin/env bash
# Whole-process timing of the legacy decoders: vzextract extracting the shrunk, reduced and
# imploded fixture archives, against Info-ZIP `unzip -p` on the same archives (unzip has no
# reduce support, so reduced archives show "n/a"), plus the peak resident memory of one run
# of each (/usr/bin/time -v).
#
#   bench/legacy_bench.sh [VZEXTRACT] [RUNS]
#
# VZEXTRACT defaults to build/vzextract; RUNS (default 50) runs per archive and tool.
#
# A second table compares decoding speed without start-up and file costs: MB/s of our
# decoders in-process (legacy_bench next to VZEXTRACT's bench/ directory, CPU time) against
# `unzip -p` to /dev/null on an archive of 200 copies of the same member (bench/
# repeat_member.py), user + system CPU time, less the same for an archive of one 60-byte
# member (start-up).
# Archives come from tests/data; the old DOS archives from $VANTOR_FIXTURES_PUBLIC (or
# ../shared/fixtures-public) are timed too when present.  They are read in place.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
vzextract=${1:-$root/build/vzextract}
runs=${2:-50}
data=${VANTOR_TEST_DATA:-$root/tests/data}
public=${VANTOR_FIXTURES_PUBLIC:-$root/../shared/fixtures-public}

[ -x "$vzextract" ] || { echo "vzextract not found: $vzextract" >&2; exit 1; }
command -v unzip >/dev/null || { echo "unzip not installed" >&2; exit 1; }

archives=()
for a in shrink reduce1 reduce2 reduce3 reduce4 implode_4k2 implode_4k3 implode_8k2 implode_8k3; do
  archives+=("$data/$a.zip")
done
if [ -d "$public" ]; then
  for a in pkzip110_shrink pkzip090_reduce3 pkzip090_reduce4 dos_implode_8k3t_lorem; do
    [ -f "$public/$a.zip" ] && archives+=("$public/$a.zip")
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds for $runs runs of the command given; "$i" in an argument becomes the run number.
time_runs() {
  local start end
  start=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do "${@//\$i/$i}" >/dev/null 2>&1 || true; done
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

# Peak resident set size in KB of one run.
peak_kb() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

# Output directories are made before the clock runs, so no helper process is timed.
fresh_dirs() {
  rm -rf "$work/out"
  for ((i = 0; i < runs; i++)); do mkdir -p "$work/out/$i"; done
}

printf '%-28s %9s %10s %10s %8s %11s %11s\n' archive "out KB" "vz s" "unzip s" ratio "vz peak KB" "uz peak KB"
# Process start alone: vzextract without arguments, unzip listing its help.
vz=$(time_runs "$vzextract")
uz=$(time_runs unzip -h)
printf '%-28s %9s %10s %10s %8s %11s %11s\n' "(start-up only)" - "$vz" "$uz" \
  "$(echo "$vz $uz" | awk '{ printf "%.2f", $1 / $2 }')" "$(peak_kb "$vzextract")" "$(peak_kb unzip -h)"
for a in "${archives[@]}"; do
  size_kb=$(unzip -Zt "$a" 2>/dev/null | awk '{ printf "%d", $3 / 1024 }')
  fresh_dirs
  vz=$(time_runs "$vzextract" "$a" "$work/out/\$i")
  fresh_dirs
  vz_peak=$(peak_kb "$vzextract" "$a" "$work/out/0")
  if unzip -tqq "$a" >/dev/null 2>&1; then
    uz=$(time_runs unzip -p "$a")
    uz_peak=$(peak_kb unzip -p "$a")
    ratio=$(echo "$vz $uz" | awk '{ printf "%.2f", $1 / $2 }')
  else
    uz=n/a; uz_peak=n/a; ratio=n/a
  fi
  printf '%-28s %9s %10s %10s %8s %11s %11s\n' "$(basename "$a")" "$size_kb" "$vz" "$uz" "$ratio" "$vz_peak" "$uz_peak"
done
echo "($runs runs per archive and tool; ratio = vzextract time / unzip time, lower is better)"

# ---- in-process decoding against unzip -p -------------------------------------------------
bench=$(dirname "$vzextract")/bench/legacy_bench
if [ ! -x "$bench" ]; then
  echo "legacy_bench not found next to $vzextract: in-process table skipped"
  exit 0
fi
copies=400
cpu_seconds() {  # user + system seconds of one run
  /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.3f", $1 + $2 }'
}
best_of() {  # lowest of 5 runs
  local best=999999 t
  for ((k = 0; k < 5; k++)); do
    t=$(cpu_seconds "$@")
    best=$(echo "$best $t" | awk '{ print ($2 < $1) ? $2 : $1 }')
  done
  echo "$best"
}
python3 "$here/repeat_member.py" "$data/shrink.zip" tiny.txt 1 "$work/start.zip"
start=$(best_of unzip -p "$work/start.zip")
echo
echo "in-process decoding vs unzip -p ($copies copies of prose.txt, CPU time, unzip start-up $start s):"
printf '%-16s %12s %12s %8s\n' member "ours MB/s" "unzip MB/s" ratio
ours_rates=$(VANTOR_TEST_DATA="$data" "$bench" --benchmark_filter='BM_Legacy/.*_prose' 2>/dev/null |
  awk '/^BM_Legacy/ { split($1, n, "/"); sub(/_prose/, "", n[2]);
         for (i = 1; i <= NF; i++) if ($i ~ /^bytes_per_second=/) { v = $i; sub(/.*=/, "", v);
           m = v + 0; if (v ~ /G/) m *= 1000; if (v ~ /k/) m /= 1000; print n[2], m * 1.048576 } }')
for pair in shrink:shrink reduce1:reduce1 reduce4:reduce4 implode4k2:implode_4k2 \
  implode4k3:implode_4k3 implode8k2:implode_8k2 implode8k3:implode_8k3; do
  name=${pair%%:*}
  archive=${pair#*:}
  ours=$(echo "$ours_rates" | awk -v n="$name" '$1 == n { printf "%.0f", $2 }')
  python3 "$here/repeat_member.py" "$data/$archive.zip" prose.txt "$copies" "$work/many.zip"
  if unzip -tqq "$work/many.zip" >/dev/null 2>&1; then
    t=$(best_of unzip -p "$work/many.zip")
    uz=$(echo "$t $start $copies" | awk '{ d = $1 - $2; if (d <= 0) d = 0.001; printf "%.0f", $3 * 102400 / 1e6 / d }')
    ratio=$(echo "$ours $uz" | awk '{ printf "%.2f", $1 / $2 }')
  else
    uz=n/a; ratio=n/a
  fi
  printf '%-16s %12s %12s %8s\n' "$name" "$ours" "$uz" "$ratio"
done
echo "(ours: legacy_bench, MB = 10^6 bytes; ratio = ours / unzip, higher is better; unzip cannot reduce)"
