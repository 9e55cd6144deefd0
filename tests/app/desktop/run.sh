#!/usr/bin/env bash
# The window as a person meets it. Usage: run.sh PATH/TO/vantrel
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../../support/desktop_run.sh" "$here/desktop_test.py" "$1"
