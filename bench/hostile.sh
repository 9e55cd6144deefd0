#!/usr/bin/env bash
# bench/hostile.sh [--scale N] [--runs N] [FAMILY...]
#
# Times each family of hostile messages (tests/mail/hostile_mail.cpp: the shapes that once made
# the mail readers' cost grow faster than the message) read as the tools read them, at its
# scale and at N times that (default 8), and prints the median seconds of --runs reads (default
# 5) at each and the growth of the time against the growth of the message. A reader that stays
# linear grows about as much as the message; a quadratic one, that growth squared.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
growth=8
runs=5
families=()
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) growth="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench/hostile.sh: unknown option $1" >&2; exit 2 ;;
    *) families+=("$1") ;;
  esac
  shift
done

"$here/scripts/install-deps.sh"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_APP=OFF \
  -DVANTREL_BUILD_TESTS=ON >/dev/null
ninja -j2 -C "$build" vantrel-hostile >/dev/null
tool="$build/tests/mail/vantrel-hostile"

printf '%-24s %12s %10s %12s %10s %8s %8s\n' family bytes seconds "bytes x$growth" seconds "bytes" time
"$tool" --list | while read -r family scale; do
  if [ ${#families[@]} -gt 0 ] && [[ ! " ${families[*]} " == *" $family "* ]]; then
    continue
  fi
  read -r small_bytes small_time < <("$tool" "$family" "$scale" --time "$runs")
  read -r large_bytes large_time < <("$tool" "$family" $((scale * growth)) --time "$runs")
  awk -v f="$family" -v sb="$small_bytes" -v st="$small_time" -v lb="$large_bytes" -v lt="$large_time" 'BEGIN {
    printf "%-24s %12d %10.4f %12d %10.4f %7.1fx %7.1fx\n", f, sb, st, lb, lt, lb / sb, (st > 0 ? lt / st : 0) }'
done
