#!/usr/bin/env bash
# bench/run.sh [--big] [--carve] [--rounds N] [--runs N] [--keep] [--previous CLI]
#
# Times whole vantrel-cli runs on generated mailboxes against baselines measured in the
# same run, page cache warm, and prints the ratios:
#   - a full recovery of a 512 MiB mailbox against `cp -r` of its own output folder;
#   - a dry run (scan, sort, analysis) against reading the file with `dd bs=32K`;
#   - peak memory (/usr/bin/time -v) at every size;
#   - how the times grow from 128 MiB to 512 MiB (to 1.9 GiB with --big);
#   - at 512 MiB, the other output forms (--names=date-subject --times, and --format=mbox)
#     against the plain recovery (mail_N.eml, --no-times), with their peak memory.
# --carve measures the carve instead, on a 4 GiB image of four generated 1000 MiB mailboxes
# at odd sectors (tools/mkimage.sh): the carve's dry run against `dd bs=4M` and `bs=32K`,
# peak memory of a whole carve against the 512 MiB budget (and with --memory 64M, which
# spills), and the growth from a 1 GiB image (the first mailbox alone) to 4 GiB. The image
# needs 4 GiB of disk; every group's messages are checked against the generator's digests.
# Before timing, each recovery is checked against what the generator expects. Each pair
# is timed in several rounds (hyperfine, a few runs of each command per round), so that
# a change of load on a shared machine hits both sides; the ratio printed is the median
# of the rounds' ratios of medians.
#
# --previous CLI times another vantrel-cli (an earlier build) in the same rounds as well: its
# ratios to the same baselines, and the ratio of this build's times to its, are printed too.
#
# Environment: VANTREL_CLI (a vantrel-cli to time instead of the one built here),
# VANTREL_BENCH_DIR (scratch folder, default bench/out; its mailboxes and output folders
# are removed at the end unless --keep).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
rounds=3
runs=3
sizes=(128 512)
keep=0
carve=0
previous=""
while [ $# -gt 0 ]; do
  case "$1" in
    --big) sizes+=(1945) ;;
    --carve) carve=1 ;;
    --rounds) rounds="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --keep) keep=1 ;;
    --previous) previous="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"; shift ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

"$here/scripts/install-deps.sh"
build="$here/build-bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_APP=OFF \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_TOOLS=ON >/dev/null
ninja -j2 -C "$build" vantrel-cli vantrel-mkdbx >/dev/null
cli="${VANTREL_CLI:-$build/vantrel-cli}"
mkdbx="$build/tools/vantrel-mkdbx"
scratch="${VANTREL_BENCH_DIR:-$here/bench/out}"
mkdir -p "$scratch"
cleanup() {
  [ "$keep" = 1 ] || rm -rf "${scratch:?}"/m*.dbx "${scratch:?}"/m*.md5 "${scratch:?}"/m*.counts "${scratch:?}"/work \
    "${scratch:?}"/c*.dbx "${scratch:?}"/c*.md5 "${scratch:?}"/c*.counts "${scratch:?}"/img*.img
}
trap cleanup EXIT
log="$scratch/hyperfine.log"
: >"$log"

# medians CSV: the median times of the commands of a hyperfine CSV export, in their order.
medians() { awk -F, 'NR > 1 { printf "%s ", $4 } END { print "" }' "$1"; }
# median_of: the median of the numbers on standard input.
median_of() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
fmt() { awk -v s="$1" 'BEGIN { printf "%.3f s", s }'; }

# Generates the mailbox of SIZE MiB once, with the digests of the messages it must yield.
prepare_mailbox() {
  local size=$1 box="$scratch/m$1.dbx"
  if [ ! -f "$box" ] || [ ! -f "$scratch/m$size.counts" ]; then
    "$mkdbx" --size-mib "$size" --seed 1 --damage 2 --manifest "$scratch/m$size.md5" "$box" \
      >"$scratch/m$size.counts"
  fi
  cat "$box" >/dev/null  # warm the page cache
}

# Recovers once and checks the counts and every file's digest against the generator's.
check_recovery() {
  local size=$1 out="$scratch/work/check"
  rm -rf "$out" && mkdir -p "$out"
  local got want
  got=$("$cli" -q --json -o "$out" "$scratch/m$size.dbx" | python3 -c '
import json, sys
m = json.load(sys.stdin)["mailboxes"][0]
print("messages %d complete %d chunks %d" % (m["heads"], m["recovered"], m["chunks"]))')
  want=$(cat "$scratch/m$size.counts")
  if [ "$got" != "$want" ]; then
    echo "bench/run.sh: $size MiB: vantrel-cli gave '$got', the generator expects '$want'" >&2
    exit 1
  fi
  (cd "$out" && md5sum --quiet -c "$scratch/m$size.md5") || {
    echo "bench/run.sh: $size MiB: message files differ from the generator's digests" >&2
    exit 1
  }
  rm -rf "$scratch/work/copy" && cp -r "$out" "$scratch/work/copy"  # the baseline's source
}

# Times COMMAND against BASELINE with hyperfine, in rounds; prints the median time of
# each and the median of the rounds' ratios. With PREVIOUS (COMMAND run by the earlier
# build) it prints too that one's median time, its ratio to BASELINE and COMMAND's ratio
# to it, each the median over the rounds.
time_pair() {
  local name=$1 prepare=$2 command=$3 baseline=$4 prior=${5:-} round
  local extra=()
  [ -n "$prior" ] && extra=(--prepare "$prepare" --command-name previous "$prior")
  : >"$scratch/$name.rounds"
  for ((round = 1; round <= rounds; round++)); do
    hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$scratch/$name.csv" \
      --prepare "$prepare" --command-name vantrel "$command" \
      --prepare "$prepare" --command-name baseline "$baseline" "${extra[@]}" >>"$log" 2>&1
    medians "$scratch/$name.csv" >>"$scratch/$name.rounds"
  done
  local column
  for column in 1 2; do
    printf '%s ' "$(cut -d' ' -f$column "$scratch/$name.rounds" | median_of)"
  done
  printf '%s' "$(awk '{ print $1 / $2 }' "$scratch/$name.rounds" | median_of)"
  if [ -n "$prior" ]; then
    printf ' %s %s %s' "$(cut -d' ' -f3 "$scratch/$name.rounds" | median_of)" \
      "$(awk '{ print $3 / $2 }' "$scratch/$name.rounds" | median_of)" \
      "$(awk '{ print $1 / $3 }' "$scratch/$name.rounds" | median_of)"
  fi
  echo
}

# The previous build's command for the same arguments, or nothing without --previous.
prior() { if [ -n "$previous" ]; then echo "$previous $*"; fi; }

# peak_rss_mib MAILBOX [OPTION...]
peak_rss_mib() {
  local out="$scratch/work/rss" box=$1
  shift
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -v "$cli" -q "$@" -o "$out" "$box" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
}

if [ "$carve" = 1 ]; then
  # shellcheck source=bench/carve.sh
  source "$here/bench/carve.sh"
  carve_bench
  exit 0
fi

echo "vantrel-cli: $cli"
[ -n "$previous" ] && echo "previous vantrel-cli: $previous"
echo "page cache warm; $rounds rounds of $runs runs (after one warm-up) per pair; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '\n%-8s %-9s %-22s %-22s %-7s %-22s %-22s %-7s %s\n' size messages "recovery" "cp -r of its output" \
  ratio "dry run" "dd bs=32K" ratio "peak RSS"
declare -A rec dry
previous_lines=()
for size in "${sizes[@]}"; do
  prepare_mailbox "$size"
  check_recovery "$size"
  box="$scratch/m$size.dbx" work="$scratch/work"
  read -r rec_t cp_t rec_r rec_pt rec_pr rec_np < <(time_pair "recover$size" \
    "rm -rf $work/out $work/copy2; mkdir $work/out" "$cli -q -o $work/out $box" "cp -r $work/copy $work/copy2" \
    "$(prior -q -o "$work/out" "$box")")
  read -r dry_t dd_t dry_r dry_pt dry_pr dry_np < <(time_pair "dry$size" "true" "$cli -q --dry-run $box" \
    "dd if=$box of=/dev/null bs=32K status=none" "$(prior -q --dry-run "$box")")
  if [ -n "$previous" ]; then
    previous_lines+=("$(printf '%-8s recovery: previous %s (%sx cp -r), this build %sx its time; dry run: previous %s (%sx dd), this build %sx its time' \
      "$size MiB" "$(fmt "$rec_pt")" "$(ratio "$rec_pr" 1)" "$(ratio "$rec_np" 1)" "$(fmt "$dry_pt")" \
      "$(ratio "$dry_pr" 1)" "$(ratio "$dry_np" 1)")")
  fi
  rss=$(peak_rss_mib "$box")
  rec[$size]=$rec_t dry[$size]=$dry_t
  printf '%-8s %-9s %-22s %-22s %-7s %-22s %-22s %-7s %s\n' "$size MiB" "$(cut -d' ' -f2 "$scratch/m$size.counts")" \
    "$(fmt "$rec_t")" "$(fmt "$cp_t")" "$(ratio "$rec_r" 1)x" "$(fmt "$dry_t")" "$(fmt "$dd_t")" \
    "$(ratio "$dry_r" 1)x" "$rss MiB"
  if [ "$size" = 512 ]; then
    forms="rm -rf $work/out $work/plain; mkdir $work/out $work/plain"
    plain="$cli -q --no-times -o $work/plain $box"
    read -r _ _ named_r < <(time_pair "named$size" "$forms" "$cli -q --names=date-subject --times -o $work/out $box" "$plain")
    read -r _ _ mbox_r _ mbox_pr mbox_np < <(time_pair "mbox$size" "$forms" "$cli -q --format=mbox -o $work/out $box" \
      "$plain" "$(prior -q --format=mbox -o "$work/out" "$box")")
    if [ -n "$previous" ]; then
      previous_lines+=("$(printf '512 MiB  --format=mbox: previous %sx the plain recovery, this build %sx its time' \
        "$(ratio "$mbox_pr" 1)" "$(ratio "$mbox_np" 1)")")
    fi
    forms_line=$(printf '512 MiB against the plain recovery (--no-times, peak RSS %s MiB): --names=date-subject --times %sx (peak RSS %s MiB), --format=mbox %sx (peak RSS %s MiB)' \
      "$(peak_rss_mib "$box" --no-times)" "$(ratio "$named_r" 1)" "$(peak_rss_mib "$box" --names=date-subject)" \
      "$(ratio "$mbox_r" 1)" "$(peak_rss_mib "$box" --format=mbox)")
  fi
  rm -rf "$work"
  [ "$keep" = 1 ] || rm -f "$box"
done

echo
echo "targets at 512 MiB: dry run <= 1.2x dd (acceptable 1.5x); recovery <= 0.7x cp -r (acceptable 1.0x); peak RSS < 80 MiB at every size"
echo "output forms (target <= 1.3x each): ${forms_line:-not measured}"
echo "growth of the median times against 128 MiB:"
for size in "${sizes[@]}"; do
  printf '  %5s MiB: size %6sx   recovery %6sx   dry run %6sx\n' "$size" "$(ratio "$size" 128)" \
    "$(ratio "${rec[$size]}" "${rec[128]}")" "$(ratio "${dry[$size]}" "${dry[128]}")"
done
if [ -n "$previous" ]; then
  echo "against the previous build, timed in the same rounds:"
  printf '  %s\n' "${previous_lines[@]}"
fi
echo "hyperfine's own output: $log"
