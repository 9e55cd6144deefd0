#!/usr/bin/env bash
# The window as a person meets it: on an X server with a window manager (openbox), driven by
# xdotool and read through the accessibility bus as a screen reader reads it.
# Usage: run.sh PATH/TO/vantrel
set -euo pipefail
program="$1"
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
exec dbus-run-session -- /usr/bin/python3 "$here/desktop_test.py" "$program" "$work"
