#!/usr/bin/env bash
# Draws docs/screenshots/windows-idle.png, windows-busy.png and windows-finished.png: the Windows
# window under Wine on Xvfb with openbox, taken while the window test drives it; and
# viewer-windows.png, the Windows viewer with a message open, taken while the viewer test drives it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/windows
scripts/build-windows.sh vantrel vantrel_window_probe vantrel-view vantrel_viewer_probe
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEARCH=win64
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT
[ -d "$WINEPREFIX/drive_c" ] || /usr/lib/wine/wine64 wineboot --init </dev/null >>"$build/wine.log" 2>&1
/usr/bin/python3 tests/windows/window_test.py "$build/vantrel.exe" "$build/tests/windows/vantrel_window_probe.exe" \
  --shots docs/screenshots
version=$(sed -n 's/^project(vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
/usr/bin/python3 tests/windows/viewer_test.py "$build/vantrel-view.exe" "$build/tests/windows/vantrel_viewer_probe.exe" \
  "$version" --shots docs/screenshots
echo "Screenshots in docs/screenshots"
