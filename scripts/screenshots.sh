#!/usr/bin/env bash
# Draws docs/screenshots/idle.png, busy.png and finished.png: the window in a real X server
# (Xvfb) when there is one to start, else offscreen.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_TESTS=ON >/dev/null
ninja -C "$here/build" -j 2 vantrel_screenshots >/dev/null
out="$here/docs/screenshots"
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$here/build/tests/app/vantrel_screenshots" "$out"
else
  QT_QPA_PLATFORM=offscreen "$here/build/tests/app/vantrel_screenshots" "$out"
fi
echo "Screenshots in $out"
