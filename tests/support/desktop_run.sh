#!/usr/bin/env bash
# Runs a desktop test: an X server with openbox, driven by xdotool and read through the
# accessibility bus as a screen reader reads it, inside a D-Bus session of its own.
# Usage: desktop_run.sh TEST.py PROGRAM [MORE...]; the test gets PROGRAM, a scratch folder, MORE.
set -euo pipefail
script="$1" program="$2"
shift 2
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
dbus-run-session -- /usr/bin/python3 "$script" "$program" "$work" "$@"
