#!/usr/bin/env bash
# Builds the Windows programs for both architectures and tests the x86-64 build under wine64:
# vzextract.exe over every archive of tests/data (names and bytes of the manifest), then the
# Windows unit tests, one Wine process per test program, all on one warm wineserver.  The
# i686 programs are built only: this kind of machine cannot run 32-bit code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build-windows-x86_64/wine}

echo "== Windows build, i686 (built, not run)"
./scripts/build-windows.sh i686 vantor vzextract
# The 32-bit programs need no runtime DLL of the compiler, only DLLs that every Windows from
# Windows 7 SP1 on has.
for exe in build-windows-i686/vantor.exe build-windows-i686/vzextract.exe; do
  dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
  unexpected=$(echo "$dlls" | grep -Ev '^(KERNEL32|USER32|GDI32|COMCTL32|ADVAPI32|SHELL32|OLE32|OLEAUT32|MSTASK|WININET|WS2_32|BCRYPT|MSVCRT)\.DLL$' || true)
  if [ -n "$unexpected" ]; then
    echo "$exe imports DLLs outside Windows 7: $unexpected" >&2
    exit 1
  fi
  echo "$exe imports: $(echo $dlls)"
done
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
python3 tests/e2e/vzextract_fixtures.py --windows build-windows-x86_64/vzextract.exe scripts/wine-run.sh
ctest --test-dir build-windows-x86_64 --output-on-failure -j"${VANTOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
