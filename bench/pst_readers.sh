#!/usr/bin/env bash
# bench/pst_readers.sh [N]
#
# The readers' comparison of the PST tests (tests/pst/compare_readers.py) on N generated messages
# (50,000 by default) instead of ./test's 600: one .pst written by vantrel-pst-make, read back by
# pffexport and readpst, every message compared field by field with what our MIME reader read.
# Too long for ./test (pffexport and readpst take minutes at this size); not part of it.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
many="${1:-50000}"
build="$here/build-bench-pst"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_APP=OFF \
  -DVANTREL_BUILD_TESTS=ON >/dev/null
ninja -j2 -C "$build" vantrel-pst-make vantrel-pst-check >/dev/null
time python3 "$here/tests/pst/compare_readers.py" "$build/tests/pst/vantrel-pst-make" \
  --check "$build/tests/pst/vantrel-pst-check" --many "$many"
