#!/usr/bin/env bash
# Builds the Windows programs for both architectures and tests the x86-64 build under wine64:
# vzextract.exe over every archive of tests/data (names and bytes of the manifest), the
# Windows unit tests (one Wine process per test program), then end-to-end tests of vantor.exe,
# all on one warm wineserver.  The i686 programs are built only: this kind of machine cannot
# run 32-bit code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-windows-x86_64/wine}

echo "== Windows build, i686 (built, not run)"
./scripts/build-windows.sh i686 vantor vzextract
# The 32-bit programs need no runtime DLL of the compiler, only DLLs and functions that every
# Windows from Windows 7 SP1 on has (each imported function against the reviewed list and the
# MinGW headers for Windows 7).
python3 scripts/check-windows-imports.py build-windows-i686/vantor.exe \
  build-windows-i686/vzextract.exe
# The release program is a 32-bit window program (no console window of its own).
headers=$(i686-w64-mingw32-objdump -p build-windows-i686/vantor.exe)
if ! grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)' <<<"$headers"; then
  echo "build-windows-i686/vantor.exe is not a window program" >&2
  exit 1
fi
echo "== Windows build, x86_64"
./scripts/build-windows.sh x86_64

echo "== Windows tests under wine64"
# The native windows need an X display for Wine to draw on: a private Xvfb when none is set,
# with a window manager (without one Wine waits about 2 s for every window it hides).
pids=()
cleanup() {
  ./scripts/wine-prefix.sh stop
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break
  done
  Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=:$n
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.05; done
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    pids+=($!)
  fi
fi
# A Wine server left from an earlier run would keep that run's display: a fresh one.
./scripts/wine-prefix.sh stop
./scripts/wine-prefix.sh start
# Wine's desktop process, started once with no pipe of a test attached (see KeepDesktop.cpp);
# it ends with the Wine server.
ready=$(mktemp -u "${TMPDIR:-/tmp}/vantor-desktop.XXXXXX")
scripts/wine-run.sh build-windows-x86_64/keep_desktop.exe "Z:${ready//\//\\}" \
  </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  [ -e "$ready" ] && break
  sleep 0.1
done
rm -f "$ready"
python3 tests/e2e/vzextract_fixtures.py --windows build-windows-x86_64/vzextract.exe scripts/wine-run.sh
ctest --test-dir build-windows-x86_64 --output-on-failure -j"${VANTOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"

echo "== end-to-end tests of vantor.exe under wine64"
# The end-to-end tests of tests/e2e drive vantor.exe as they drive the Linux program (see
# tests/e2e/vantor_e2e.py): the download job with its extraction and vantor.nfo, the internet
# update run through WinInet (directly and through tinyproxy with basic authentication), the
# network run and the signed runs, each handing over to a MinGW-built Support.exe that records
# its arguments.  Every test of these modules runs; the few that test what only the Linux
# program does skip and say why.
e2e_modules=(test_download test_unpack test_internet test_netz test_signed)
# vzsign is the vendor's tool of the Linux build (scripts/test.sh has built it by now).
vzsign=${VZSIGN_BIN:-$root/build/vzsign}
if [ ! -x "$vzsign" ]; then
  cmake -S . -B build -G Ninja -DVANTOR_BENCH=OFF >/dev/null
  ninja -C build -j"${VANTOR_JOBS:-$(nproc 2>/dev/null || echo 2)}" vzsign
fi
vendor_host=$(sed -n 's/^VANTOR_VENDOR_HOST:STRING=//p' build-windows-x86_64/CMakeCache.txt)
(cd tests/e2e && VANTOR_WINE="$root/scripts/wine-run.sh" \
  VANTOR_BIN="$root/build-windows-x86_64/vantor.exe" \
  VANTOR_TESTKEY_BIN="$root/build-windows-x86_64/vantor_testkey.exe" VZSIGN_BIN="$vzsign" \
  VANTOR_SUPPORT_RECORDER="$root/build-windows-x86_64/recording_support.exe" \
  VANTOR_HOLD_RUN_LOCK="$root/build-windows-x86_64/hold_run_lock.exe" \
  VANTOR_BUILT_VENDOR_HOST="$vendor_host" VANTOR_TEST_DATA="$root/tests/data" \
  python3 -m unittest "${e2e_modules[@]}")
