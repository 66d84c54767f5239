#!/usr/bin/env bash
# The Wine prefix of the Windows tests: scripts/wine-prefix.sh start|stop
#
#   start  creates the prefix on first use (wineboot --init, then waits once for its first
#          session to end: the Task Scheduler service registers only in the second one),
#          starts one persistent wineserver for the test run and boots the prefix's services
#          with no pipe of the caller attached (they would hold a reader's pipe open).
#   stop   ends that wineserver and every Wine process of the prefix.
#
# WINEPREFIX defaults to build-windows-x86_64/wine.  A cold Wine start costs seconds; with the
# server kept running each test program starts in a fraction of a second.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build-windows-x86_64/wine}
export WINEDEBUG=${WINEDEBUG:--all}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init </dev/null >/dev/null 2>&1
      "$wineserver" -w
    fi
    "$wineserver" -p
    "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
