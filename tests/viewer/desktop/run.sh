#!/usr/bin/env bash
# The Linux viewer as a person meets it. Usage: run.sh PATH/TO/vantrel-view [CORPUS-FOLDER]
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/../../support/desktop_run.sh" "$here/viewer_test.py" "$1" "${2:-}"
