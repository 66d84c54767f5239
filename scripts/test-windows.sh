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
./scripts/build-windows.sh i686 vzextract
echo "== Windows build, x86_64"
./scripts/build-windows.sh x86_64

echo "== Windows tests under wine64"
trap './scripts/wine-prefix.sh stop' EXIT
./scripts/wine-prefix.sh start
python3 tests/e2e/vzextract_fixtures.py --windows build-windows-x86_64/vzextract.exe scripts/wine-run.sh
ctest --test-dir build-windows-x86_64 --output-on-failure -j"${VANTOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"
