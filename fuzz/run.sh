#!/usr/bin/env bash
# Builds every libFuzzer target fuzz/*_fuzz.cpp with clang in build-fuzz/ (or in
# $VANTOR_FUZZ_BUILD) and runs each for SECONDS seconds (default 10).  Kept crashers in
# fuzz/regress/<name>/ (the target name without "_fuzz") are replayed first.
#
# Inputs: the kept corpus fuzz/corpus/<name>/ (minimized, committed), the seeds
# fuzz/seeds/<name>/ when present (else tests/data), and the dictionary fuzz/dict/<name>.dict.
# New inputs of a run go to fuzz/corpus-run/<target>/ (not committed).  Exits non-zero when a
# target crashes (the crashing input is written to fuzz/corpus-run/<target>-crash-*).
#
# With VANTOR_FUZZ_RECORD=1 a run also counts: it appends a row to fuzz/stats.tsv (date,
# target, seconds, executions, coverage, features, result) and merges what the run found into
# fuzz/corpus/<name>/, minimized again.  fuzz/totals.py sums the rows for fuzz/README.md.
#
# VANTOR_FUZZ_INSTANCES=N runs N fuzzer processes of each target side by side (default 1), each
# with its own seed, all sharing fuzz/corpus-run/<target>/ (libFuzzer reads back what the
# others add to it); each process counts as a run of its own.  VANTOR_FUZZ_NO_BUILD=1 takes
# the targets as built, so that several runs of this script (other targets) can start at once
# from one build.  The merge into the kept corpus and the rows of fuzz/stats.tsv are written
# under a lock, one run at a time.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
set -uo pipefail

seconds="${1:-10}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VANTOR_FUZZ_BUILD:-$root/build-fuzz}"  # another directory for parallel runs
record="${VANTOR_FUZZ_RECORD:-0}"
instances="${VANTOR_FUZZ_INSTANCES:-1}"

# A quarantine of 32 MB instead of AddressSanitizer's 256 MB: freed memory is still held back
# far longer than one input runs, but the process no longer cycles through a quarter
# gigabyte of fresh pages, which made every target spend most of its time in page faults.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in "$root"/fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$src" .cpp)")
  done
fi
if [ "${VANTOR_FUZZ_NO_BUILD:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVANTOR_FUZZ=ON -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF >/dev/null || exit 2
  ninja -C "$build" -j2 "${targets[@]}" || exit 2
fi

status=0
for t in "${targets[@]}"; do
  name="${t%_fuzz}"
  corpus="$root/fuzz/corpus-run/$t"
  kept="$root/fuzz/corpus/$name"
  mkdir -p "$corpus" "$kept"
  if [ -d "$root/fuzz/regress/$name" ] && [ -n "$(ls -A "$root/fuzz/regress/$name")" ]; then
    echo "== $t: replaying fuzz/regress/$name"
    "$build/fuzz/$t" "$root/fuzz/regress/$name"/* >/dev/null 2>&1 || {
      echo "== $t: a kept crasher fails again"
      status=1
    }
  fi
  seeds="$root/tests/data"
  [ -d "$root/fuzz/seeds/$name" ] && seeds="$root/fuzz/seeds/$name"
  dict=()
  [ -f "$root/fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
  # The longest input of the tar and gzip targets: a few members of a few blocks each show
  # every header kind, and longer inputs (the corpus once grew to the 80 KB of the test
  # archives) only cost time.  Longer kept inputs are cut to this length when read.
  len=()
  case "$name" in
    tar) len=(-max_len=8192) ;;
    gzip) len=(-max_len=4096) ;;
  esac
  echo "== $t: ${seconds}s x $instances"
  logs=()
  pids=()
  for i in $(seq 1 "$instances"); do
    log="$(mktemp)"
    logs+=("$log")
    seed=()
    [ "$instances" -gt 1 ] && seed=(-seed="$((RANDOM * 32768 + RANDOM + i))")
    "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048 \
      "${seed[@]}" "${dict[@]}" "${len[@]}" -artifact_prefix="$root/fuzz/corpus-run/$t-" \
      "$corpus" "$kept" "$seeds" >"$log" 2>&1 &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    log="${logs[$i]}"
    wait "${pids[$i]}"
    rc=$?
    grep -E "^(#[0-9]+[[:space:]]+DONE|==[0-9]+==ERROR|SUMMARY|stat::number_of_executed_units|stat::peak_rss_mb|artifact_prefix|Test unit written)" "$log"
    result=ok
    if [ "$rc" -ne 0 ]; then
      echo "== $t: CRASH (log in fuzz/corpus-run/$t-log-$i.txt)"
      cp "$log" "$root/fuzz/corpus-run/$t-log-$i.txt"
      status=1
      result=crash
    fi
    if [ "$record" = 1 ]; then
      execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
      done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
      cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
      ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
      (
        flock 9
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$name" "$seconds" \
          "${execs:-0}" "${cov:-0}" "${ft:-0}" "$result" >>"$root/fuzz/stats.tsv"
      ) 9>"$root/fuzz/corpus-run/.stats.lock"
    fi
    rm -f "$log"
  done
  if [ "$record" = 1 ]; then
    # The kept corpus, minimized anew with what this run found.
    (
      flock 9
      fresh="$(mktemp -d)"
      if "$build/fuzz/$t" -merge=1 -timeout=25 -rss_limit_mb=2048 "${len[@]}" "$fresh" "$kept" "$corpus" \
        >/dev/null 2>&1; then
        rm -rf "$kept"
        mv "$fresh" "$kept"
        chmod 755 "$kept"
      else
        rm -rf "$fresh"
      fi
    ) 9>"$root/fuzz/corpus-run/.$name.lock"
  fi
done
exit $status
