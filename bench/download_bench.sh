#!/usr/bin/env bash
# A download over loopback: vantor's download job with e=0 (fetch only) against
# `curl -s -o` from the same local HTTP server, round by round in turn, printing the median wall
# time and the median peak memory (maximum resident set size from /usr/bin/time -v) of each.
# Several vantor binaries may be given (for example the program before and after a change);
# they run interleaved in the same rounds.  vantor's wall time includes its fixed one-second
# start timer (the download job starts one second after the window opens); the table shows the
# time without it too.
#
#   bench/download_bench.sh [VANTOR ...]        (default: build/vantor)
#   ROUNDS=7 MEGABYTES=100 bench/download_bench.sh /tmp/vantor-old build/vantor
set -euo pipefail

ROUNDS=${ROUNDS:-5}
MB=${MEGABYTES:-100}
BINARIES=("$@")
[ ${#BINARIES[@]} -eq 0 ] && BINARIES=(build/vantor)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantor-dlbench.XXXXXX")
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

for tool in curl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

mkdir -p "$WORK/www" "$WORK/out"
head -c $((MB * 1024 * 1024)) /dev/urandom >"$WORK/www/data.bin"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$PORT" --bind 127.0.0.1 -d "$WORK/www" >/dev/null 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break
  sleep 0.1
done

# measure NAME COMMAND...: one run into an empty directory; appends "NAME seconds peak-kB".
measure() {
  local name=$1
  shift
  rm -rf "$WORK/out" && mkdir -p "$WORK/out"
  /usr/bin/time -v -o "$WORK/time.txt" "$@" >/dev/null 2>&1
  local size
  size=$(stat -c %s "$WORK/out/data.bin" 2>/dev/null || echo 0)
  [ "$size" -eq $((MB * 1024 * 1024)) ] || { echo "$name: wrong size $size" >&2; exit 1; }
  awk -v n="$name" '
    /Elapsed \(wall clock\)/ { split($NF, t, ":"); s = (length(t) == 3) ? t[1]*3600 + t[2]*60 + t[3] : t[1]*60 + t[2] }
    /Maximum resident set size/ { kb = $NF }
    END { printf "%s %.3f %d\n", n, s, kb }' "$WORK/time.txt" >>"$WORK/results.txt"
}

: >"$WORK/results.txt"
for round in $(seq "$ROUNDS"); do
  measure curl curl -s -o "$WORK/out/data.bin" "http://127.0.0.1:$PORT/data.bin"
  for i in "${!BINARIES[@]}"; do
    measure "vantor#$i" env VANTOR_UI=console VANTOR_ONLINE=1 "${BINARIES[$i]}" \
      "a=127.0.0.1:$PORT" "p=$WORK/out" "d=127.0.0.1:$PORT/data.bin" e=0
  done
done

echo "$MB MiB over loopback, $ROUNDS rounds, medians"
for i in "${!BINARIES[@]}"; do echo "vantor#$i = ${BINARIES[$i]}"; done
python3 - "$WORK/results.txt" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, secs, kb = line.split()
    rows.setdefault(name, []).append((float(secs), int(kb)))
print("%-10s %10s %14s %12s" % ("program", "wall s", "wall - 1 s", "peak RSS MB"))
for name, vals in rows.items():
    wall = statistics.median(v[0] for v in vals)
    rss = statistics.median(v[1] for v in vals) / 1024
    timer = wall - 1.0 if name.startswith("vantor") else wall
    print("%-10s %10.3f %14.3f %12.1f" % (name, wall, timer, rss))
PY
