#!/usr/bin/env bash
# The Linux viewer as a person meets it: on an X server with openbox, driven by xdotool and read
# through the accessibility bus. Usage: run.sh PATH/TO/vantrel-view [CORPUS-FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
for tool in Xvfb openbox xdotool xprop dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exec dbus-run-session -- /usr/bin/python3 "$here/viewer_test.py" "$1" "$work" "${2:-}"
