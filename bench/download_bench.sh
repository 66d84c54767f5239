#!/usr/bin/env bash
# A download over loopback: vantor's download job with e=0 (fetch only) against
# `curl -s -o` from the same local HTTP server, round by round in turn.  Prints per program the
# medians of the CPU time (user + system, from wait4), the wall time and the peak memory
# (maximum resident set size), and the CPU time against curl's of the same round.
# Several vantor binaries may be given (for example the program before and after a change);
# they run interleaved in the same rounds, the order turning from round to round.  vantor's
# wall time includes its fixed one-second start timer (the download job starts one second
# after the window opens); the table shows the time without it too.  The timer costs no CPU.
#
#   bench/download_bench.sh [VANTOR ...]        (default: build/vantor)
#   ROUNDS=9 MEGABYTES=1024 bench/download_bench.sh /tmp/vantor-old build/vantor
#
# The served file and the downloads live in $BENCH_DIR (default: a new directory in
# ${TMPDIR:-/tmp}); OUT_DIR puts the downloads elsewhere (another file system: a tmpfs
# leaves the disk out, a disk adds the write-back of what vantor syncs before it commits).
set -euo pipefail

RUSAGE=$(dirname "$0")/rusage.py
ROUNDS=${ROUNDS:-5}
MB=${MEGABYTES:-100}
BINARIES=("$@")
[ ${#BINARIES[@]} -eq 0 ] && BINARIES=(build/vantor)
for i in "${!BINARIES[@]}"; do BINARIES[$i]=$(readlink -f "${BINARIES[$i]}"); done
WORK=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/vantor-dlbench.XXXXXX")
OUT=${OUT_DIR:-$WORK/out}
OUT=$(mkdir -p "$OUT" && mktemp -d "$OUT/dl.XXXXXX")
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK" "$OUT"
}
trap cleanup EXIT

for tool in curl python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

mkdir -p "$WORK/www"
head -c $((MB * 1024 * 1024)) /dev/urandom >"$WORK/www/data.bin"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$PORT" --bind 127.0.0.1 -d "$WORK/www" >/dev/null 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  sleep 0.1
done

# measure NAME COMMAND...: one run into an empty directory; appends "round NAME figures".
measure() {
  local name=$1
  shift
  rm -f "$OUT/data.bin"
  local figures size
  figures=$(python3 "$RUSAGE" "$@")
  size=$(stat -c %s "$OUT/data.bin" 2>/dev/null || echo 0)
  [ "$size" -eq $((MB * 1024 * 1024)) ] || { echo "$name: wrong size $size ($figures)" >&2; exit 1; }
  echo "$round $name $figures" >>"$WORK/results.txt"
}

PROGRAMS=(curl)
for i in "${!BINARIES[@]}"; do PROGRAMS+=("vantor#$i"); done
: >"$WORK/results.txt"
for round in $(seq "$ROUNDS"); do
  for ((k = 0; k < ${#PROGRAMS[@]}; k++)); do
    name=${PROGRAMS[$(( (k + round) % ${#PROGRAMS[@]} ))]}
    if [ "$name" = curl ]; then
      measure curl curl -s -o "$OUT/data.bin" "http://127.0.0.1:$PORT/data.bin"
    else
      measure "$name" env VANTOR_UI=console VANTOR_ONLINE=1 "${BINARIES[${name#vantor#}]}" \
        "a=127.0.0.1:$PORT" "p=$OUT" "d=127.0.0.1:$PORT/data.bin" e=0
    fi
  done
done

echo "$MB MiB over loopback into $(df --output=fstype "$OUT" | tail -1) ($OUT), $ROUNDS rounds," \
  "medians; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!BINARIES[@]}"; do echo "vantor#$i = ${BINARIES[$i]}"; done
python3 - "$WORK/results.txt" <<'PY'
import statistics, sys
rows, curl_cpu = {}, {}
for line in open(sys.argv[1]):
    rnd, name, wall, user, system, kb, rc = line.split()
    cpu = float(user) + float(system)
    rows.setdefault(name, []).append((rnd, float(wall), float(user), float(system), cpu, int(kb)))
    if name == "curl":
        curl_cpu[rnd] = cpu
med = statistics.median
print("%-10s %8s %10s %8s %8s %8s %12s %12s" % ("program", "wall s", "wall - 1 s", "user s",
      "sys s", "CPU s", "CPU / curl", "peak RSS MB"))
for name, vals in rows.items():
    wall = med(v[1] for v in vals)
    timer = wall - 1.0 if name.startswith("vantor") else wall
    ratio = med(v[4] / curl_cpu[v[0]] for v in vals)
    print("%-10s %8.3f %10.3f %8.3f %8.3f %8.3f %12.2f %12.1f" % (
        name, wall, timer, med(v[2] for v in vals), med(v[3] for v in vals),
        med(v[4] for v in vals), ratio, med(v[5] for v in vals) / 1024))
PY
