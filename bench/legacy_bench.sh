#!/usr/bin/env bash
# Whole-process timing of the legacy decoders: vzextract extracting the shrunk, reduced and
# imploded fixture archives, against Info-ZIP `unzip -p` on the same archives (unzip has no
# reduce support, so reduced archives show "n/a"), plus the peak resident memory of one run
# of each (/usr/bin/time -v).
#
#   bench/legacy_bench.sh [VZEXTRACT] [RUNS]
#
# VZEXTRACT defaults to build/vzextract; RUNS (default 50) runs per archive and tool.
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
