#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64 for one architecture and leaves vantor.exe and
# vzextract.exe in build-windows-<arch>/:
#
#   scripts/build-windows.sh x86_64|i686 [ninja targets...]
#
# x86_64 also builds the unit tests (run them under wine64 with scripts/test-windows.sh);
# i686 is the release program, checked at build time only (this kind of machine cannot run
# 32-bit code).  The packages come from scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  x86_64) tests=ON ;;
  i686) tests=OFF ;;
  *) echo "usage: $0 x86_64|i686 [ninja targets...]" >&2; exit 2 ;;
esac
shift
dir=build-windows-$arch
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVANTOR_BENCH=OFF -DVANTOR_TESTS=$tests >/dev/null
ninja -C "$dir" -j"${VANTOR_JOBS:-$(nproc 2>/dev/null || echo 2)}" "$@"
