#!/usr/bin/env bash
# Draws docs/screenshots/windows-idle.png, windows-busy.png and windows-finished.png: the Windows
# window under Wine on Xvfb with openbox, taken while the window test drives it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
scripts/build-windows.sh vantrel vantrel_window_probe
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEARCH=win64
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
[ -d "$WINEPREFIX/drive_c" ] || /usr/lib/wine/wine64 wineboot --init </dev/null >>"$build/wine.log" 2>&1
/usr/bin/python3 tests/windows/window_test.py "$build/vantrel.exe" "$build/tests/windows/vantrel_window_probe.exe" \
  --shots docs/screenshots
echo "Screenshots in docs/screenshots"
