#!/usr/bin/env bash
# Runs every test on a fresh machine: installs the packages, builds, runs the unit and
# end-to-end tests, runs the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the Windows programs and tests them under wine64, and
# runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/install-deps.sh

echo "== layers: every include follows the allowed directions"
python3 .ci/check-layers.py

echo "== format: every C++ file in the house format (.clang-format)"
./.ci/check-format.sh

echo "== build and test (release with debug info)"
# Warnings fail the main build (the compile options are in CMakeLists.txt).
cmake -S . -B build -G Ninja -DVANTOR_BENCH=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
ninja -C build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DVANTOR_SANITIZE=ON -DVANTOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
ninja -C build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit

echo "== Windows programs (MinGW-w64), tested under wine64"
./scripts/test-windows.sh

if [ -x fuzz/run.sh ]; then
  echo "== fuzz targets, briefly"
  ./fuzz/run.sh "${VANTOR_FUZZ_SECONDS:-8}"
fi
echo "== all tests passed"
