#!/usr/bin/env bash
# Builds every libFuzzer target fuzz/*_fuzz.cpp with clang in build-fuzz/ (or in
# $VANTOR_FUZZ_BUILD) and runs each for SECONDS seconds (default 10).  Kept crashers in
# fuzz/regress/<name>/ (the target name without "_fuzz") are replayed first.
# The corpus grows in fuzz/corpus-run/<target>/ (not committed); seeds come from
# fuzz/seeds/<target>/ when present, else from tests/data.  Exits non-zero when a target
# crashes (the crashing input is written to fuzz/corpus-run/<target>-crash-*).
#
#   fuzz/run.sh [SECONDS] [TARGET...]
set -uo pipefail

seconds="${1:-10}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOR_FUZZ_BUILD:-$root/build-fuzz}"  # another directory for parallel runs

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOR_FUZZ=ON -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF >/dev/null || exit 2

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in "$root"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
ninja -C "$build" -j2 "${targets[@]}" || exit 2

status=0
for t in "${targets[@]}"; do
  name="${t%_fuzz}"
  corpus="$root/fuzz/corpus-run/$t"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/regress/$name" ] && [ -n "$(ls -A "$root/fuzz/regress/$name")" ]; then
    echo "== $t: replaying fuzz/regress/$name"
    "$build/fuzz/$t" "$root/fuzz/regress/$name"/* >/dev/null 2>&1 || {
      echo "== $t: a kept crasher fails again"
      status=1
    }
  fi
  seeds="$root/tests/data"
  [ -d "$root/fuzz/seeds/$name" ] && seeds="$root/fuzz/seeds/$name"
  echo "== $t: ${seconds}s"
  "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048 \
    -artifact_prefix="$root/fuzz/corpus-run/$t-" "$corpus" "$seeds" 2>&1 |
    grep -E "^(#[0-9]+[[:space:]]+DONE|==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units|stat::peak_rss_mb|artifact_prefix|Test unit written)" 
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "== $t: CRASH"
    status=1
  fi
done
exit $status
