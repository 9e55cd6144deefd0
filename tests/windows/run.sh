#!/usr/bin/env bash
# Builds the Windows programs and their test suites with MinGW-w64 (scripts/build-windows.sh)
# and runs the suites under Wine, in a Wine prefix made fresh in build/windows/ for this run.
# The Wine server is started, and the prefix made, before any suite runs, with their output
# sent to a log: Wine's background processes must not hold the pipes of whoever runs this.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/windows
scripts/build-windows.sh

export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
stop_wine() { "$wineserver" -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
stop_wine
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
"$wineserver" -p </dev/null >>"$build/wine.log" 2>&1
/usr/lib/wine/wine64 wineboot --init </dev/null >>"$build/wine.log" 2>&1

ctest --test-dir "$build" --output-on-failure
