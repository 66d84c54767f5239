#!/usr/bin/env bash
# The main job on a fresh machine: installs what is needed, builds vantor, starts a demo HTTP
# server on 127.0.0.1 that serves an archive, downloads and extracts it with vantor into a
# fresh directory, shows the result file vantor.nfo and the extracted files, and stops the
# server again.  Set VANTOR_UI=gui to watch the progress window (needs a display).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVANTOR_BENCH=OFF >/dev/null
ninja -C build vantor vzextract

work=$(mktemp -d /tmp/vantor-demo.XXXXXX)
mkdir -p "$work/www" "$work/target"
archive=${1:-$root/tests/data/deflate_levels.zip}
cp "$archive" "$work/www/"
name=$(basename "$archive")

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null && break
  sleep 0.1
done

echo "== vantor a=127.0.0.1:$port p=$work/target d=127.0.0.1:$port/$name"
VANTOR_UI=${VANTOR_UI:-console} VANTOR_ONLINE=1 \
  ./build/vantor "a=127.0.0.1:$port" "p=$work/target" "d=127.0.0.1:$port/$name"
echo "== exit code $? (always 0); $work/target/vantor.nfo:"
cat "$work/target/vantor.nfo" 2>/dev/null | tr -d '\r' || echo "(no vantor.nfo)"
echo "== files in $work/target:"
ls -la "$work/target"
