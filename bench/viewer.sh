#!/usr/bin/env bash
# bench/viewer.sh [--size MIB] [--rounds N]
#
# Times the viewer's model (tools/view_bench.cpp, no window) on a generated mailbox, page cache
# warm, against baselines timed in the same rounds, and prints the medians of the ratios:
#   - the first rows against `vantrel-cli --dry-run` of the same file (the scan, sort and
#     analysis that come before any row);
#   - the complete list against `vantrel-cli --format=mbox -o DIR` (which reads every message);
#   - a search of every message for a word found in none against `cat FILE > /dev/null`;
#   - peak memory of the viewer's model with the whole list.
# Default size 1945 MiB (about 140,000 messages; needs 4 GiB of free disk for the mailbox and
# the mbox). Environment: VANTREL_BENCH_DIR (scratch folder, default bench/out).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
size=1945
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift ;;
    --rounds) rounds="$2"; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/viewer.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

"$here/scripts/install-deps.sh"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_APP=OFF \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_TOOLS=ON >/dev/null
ninja -j2 -C "$build" vantrel-cli vantrel-mkdbx vantrel-view-bench >/dev/null
cli="$build/vantrel-cli"
scratch="${VANTREL_BENCH_DIR:-$here/bench/out}"
box="$scratch/v$size.dbx"
mkdir -p "$scratch"
trap 'rm -rf "${scratch:?}/v$size.dbx" "${scratch:?}/vmbox"' EXIT

"$build/tools/vantrel-mkdbx" --size-mib "$size" --seed 1 "$box" >/dev/null
cat "$box" >/dev/null

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -n 1; }
median_of() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

: >"$scratch/viewer.rounds"
for ((round = 1; round <= rounds; round++)); do
  dry=$(seconds "$cli" -q --dry-run "$box")
  rm -rf "$scratch/vmbox"
  mbox=$(seconds "$cli" -q --format=mbox -o "$scratch/vmbox" "$box")
  rm -rf "$scratch/vmbox"
  cat=$(seconds sh -c "cat '$box' > /dev/null")
  /usr/bin/time -f "rss %M" "$build/tools/vantrel-view-bench" "$box" zqxjvw-nowhere >"$scratch/view.out" 2>&1
  echo "$dry $mbox $cat $(field first_rows "$scratch/view.out") $(field complete "$scratch/view.out")" \
    "$(field search "$scratch/view.out") $(field rss "$scratch/view.out") $(field rows "$scratch/view.out")" \
    >>"$scratch/viewer.rounds"
done

column() { awk -v c="$1" '{ print $c }' "$scratch/viewer.rounds" | median_of; }
ratio() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$scratch/viewer.rounds" | median_of; }
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $size MiB, $(column 8) messages; medians of $rounds rounds"
printf '%-26s %8s s   %-34s %8s s   ratio %.2f\n' \
  "first rows" "$(column 4)" "vantrel-cli --dry-run" "$(column 1)" "$(ratio 4 1)" \
  "list complete" "$(column 5)" "vantrel-cli --format=mbox" "$(column 2)" "$(ratio 5 2)" \
  "search of every message" "$(column 6)" "cat FILE > /dev/null" "$(column 3)" "$(ratio 6 3)"
echo "peak memory with the whole list: $(awk '{ print $7 / 1024 }' "$scratch/viewer.rounds" | median_of) MiB"
