#!/usr/bin/env bash
# Installs every system package that building, testing, fuzzing and benchmarking need.
# Idempotent: packages already present are skipped; apt-get update runs only when some are missing.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfltk1.3-dev libx11-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev libdeflate-dev
  clang libclang-rt-14-dev clang-format
  tinyproxy xvfb xauth cron python3
  openbox xdotool x11-utils imagemagick fonts-dejavu-core
  unzip zip gzip libarchive-tools p7zip-full valgrind ccache
  # the Windows programs: MinGW-w64 (posix thread model), zlib for the tests, wine64 to run them
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
# tinyproxy and cron are started by the tests themselves, never as system services.
