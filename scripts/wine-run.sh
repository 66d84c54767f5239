#!/usr/bin/env bash
# Runs one Windows program under wine64 in the prefix of scripts/wine-prefix.sh (booted on
# first use): scripts/wine-run.sh PROGRAM.exe [ARGS...].  The exit code is the program's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build-windows-x86_64/wine}
export WINEDEBUG=${WINEDEBUG:--all}
[ -f "$WINEPREFIX/system.reg" ] || "$here/wine-prefix.sh" start
exec "$(command -v wine64 || echo /usr/lib/wine/wine64)" "$@"
