#!/usr/bin/env bash
# bench/pst.sh [--rounds N] [--runs N] [--sizes "128 512"] [--keep] [--large]
#
# Times the PST writer against the mbox run of the same generated mailbox, in alternating
# rounds (hyperfine), page cache warm, and prints the ratio (the median of the rounds' ratios
# of medians). Not part of ./test.
#
# The two timed steps:
#   mbox: vantrel-cli -q --format=mbox on the mailbox: scan, chains, decoding of nothing, the
#         mbox file written (the whole run a user waits for).
#   pst:  vantrel-pst-make on the .eml files a plain recovery of the same mailbox wrote, read
#         back in their numbered order: reading each file, our MIME reader on it, the message's
#         properties and tables, and the whole .pst written (blocks, B-trees, maps, header)
#         through stdio. It does not include the scan of the mailbox, which the mbox run does.
# Until the command line writes .pst itself, this is the writer's share of such a run.
#
# --large, instead: one .pst of about 2.2 GiB (240 messages of a 9 MB attachment), past 2 GiB
# and past the 8192 ranges the header's free page map covers, so with a free page map page;
# checked by our structure checker, then read by pffinfo and readpst (message count).
#
# Environment: VANTREL_BENCH_DIR (scratch folder, default bench/out-pst; removed at the end
# unless --keep).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=3
runs=3
sizes=(128 512)
keep=0
large=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --sizes) read -r -a sizes <<<"$2"; shift ;;
    --keep) keep=1 ;;
    --large) large=1 ;;
    -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/pst.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

build="$here/build-bench-pst"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_APP=OFF \
  -DVANTREL_BUILD_TESTS=ON >/dev/null
ninja -j2 -C "$build" vantrel-cli vantrel-mkdbx vantrel-pst-make vantrel-pst-check >/dev/null
cli="$build/vantrel-cli"
mkdbx="$build/tools/vantrel-mkdbx"
maker="$build/tests/pst/vantrel-pst-make"
checker="$build/tests/pst/vantrel-pst-check"
scratch="${VANTREL_BENCH_DIR:-$here/bench/out-pst}"
mkdir -p "$scratch"
cleanup() { [ "$keep" = 1 ] || rm -rf "${scratch:?}"; }
trap cleanup EXIT
log="$scratch/hyperfine.log"
: >"$log"

# One large file, checked and read back; exits.
large_file() {
  local work="$scratch/large"
  mkdir -p "$work"
  python3 - "$work/large.eml" <<'PY'
import sys
from email.message import EmailMessage
m = EmailMessage()
m["From"], m["To"], m["Subject"] = "a@example.com", "b@example.com", "Large"
m.set_content("A large file.\n")
m.add_attachment(bytes(range(256)) * 35000, maintype="application", subtype="octet-stream", filename="large.bin")
open(sys.argv[1], "wb").write(bytes(m))
PY
  for ((i = 0; i < 240; i++)); do echo "$work/large.eml"; done >"$work/list"
  /usr/bin/time -f 'written in %e s, peak RSS %M KiB' "$maker" "$work/large.pst" - --list "$work/list"
  echo "size $(stat -c %s "$work/large.pst") bytes"
  "$checker" "$work/large.pst"
  pffinfo "$work/large.pst" | grep -iE 'size|format' || true
  mkdir -p "$work/readpst"
  readpst -q -j 0 -o "$work/readpst" "$work/large.pst" >/dev/null
  echo "readpst: $(grep -rc '^From ' "$work/readpst" | awk -F: '{ s += $NF } END { print s }') messages (240 written)"
}
[ "$large" = 1 ] && { large_file; exit 0; }

median_of() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for size in "${sizes[@]}"; do
  box="$scratch/m$size.dbx" work="$scratch/work$size"
  [ -f "$box" ] || "$mkdbx" --size-mib "$size" --seed 1 --damage 2 --manifest "$scratch/m$size.md5" "$box" >/dev/null
  rm -rf "$work" && mkdir -p "$work"
  "$cli" -q -o "$work/eml" "$box" >/dev/null || true
  find "$work/eml" -name '*.eml' | sort -V >"$work/list"
  count=$(wc -l <"$work/list")
  "$maker" "$work/check.pst" - --list "$work/list"
  "$checker" "$work/check.pst" >"$work/check.txt" || { cat "$work/check.txt" >&2; exit 1; }
  rm -f "$work/check.pst"
  cat "$box" >/dev/null
  : >"$scratch/rounds$size"
  for ((round = 1; round <= rounds; round++)); do
    hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$scratch/pst$size.csv" \
      --prepare "rm -rf $work/mbox" --command-name mbox "$cli -q --format=mbox -o $work/mbox $box" \
      --prepare "rm -f $work/out.pst" --command-name pst "$maker $work/out.pst - --list $work/list" >>"$log" 2>&1
    awk -F, 'NR > 1 { printf "%s ", $4 } END { print "" }' "$scratch/pst$size.csv" >>"$scratch/rounds$size"
  done
  mbox=$(cut -d' ' -f1 "$scratch/rounds$size" | median_of)
  pst=$(cut -d' ' -f2 "$scratch/rounds$size" | median_of)
  ratio=$(awk '{ print $2 / $1 }' "$scratch/rounds$size" | median_of)
  printf '%s MiB (%s messages, .pst %s MiB): mbox run %.3f s, PST writing %.3f s, ratio %.2fx\n' "$size" "$count" \
    "$(($(stat -c %s "$work/out.pst") / 1048576))" "$mbox" "$pst" "$ratio"
  rm -rf "$work"
done
