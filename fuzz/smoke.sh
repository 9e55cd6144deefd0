#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (libFuzzer, ASan, UBSan), replays every kept
# regression input, then fuzzes each target briefly from freshly generated seeds.
#   FUZZ_SECONDS  time per target (default 30)
#   FUZZ_CORPUS   keep the corpora in FUZZ_CORPUS/<target> instead of a temporary folder
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${FUZZ_SECONDS:-30}"

cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j "${FUZZ_JOBS:-2}" >/dev/null
rm -rf "$build/seeds"
"$build/make_seeds" "$build/seeds"
mkdir -p "$build/artifacts"

declare -A max_len=([recovery]=131072 [extraction]=16384 [faults]=16384 [carve]=32768 [mime]=1048576 [imap]=65536
  [pst]=262144)
# The PST writer starts from the MIME reader's seeds.
declare -A seeds_of=([pst]=mime)
# A message read in time or memory that grows faster than its size fails the mime target: a
# megabyte read linearly takes far under a second and a few dozen megabytes.
declare -A limits=([recovery]="-rss_limit_mb=2048" [extraction]="-rss_limit_mb=2048" [faults]="-rss_limit_mb=2048"
  [carve]="-rss_limit_mb=2048" [mime]="-rss_limit_mb=1024 -timeout=10" [imap]="-rss_limit_mb=1024 -timeout=10"
  [pst]="-rss_limit_mb=2048 -timeout=20")
declare -A dictionary=([imap]=imap.dict)
for target in recovery extraction faults carve mime imap pst; do
  fuzzer="$build/${target}_fuzzer"
  regressions="$root/fuzz/regressions/$target"
  if compgen -G "$regressions/*" >/dev/null; then
    echo "== $target: replaying $(ls "$regressions" | wc -l) regression inputs"
    if ! "$fuzzer" "$regressions"/* >"$build/$target-replay.log" 2>&1; then
      tail -n 40 "$build/$target-replay.log" >&2
      echo "fuzz/smoke.sh: a kept regression input of $target fails again" >&2
      exit 1
    fi
  fi
  if [ -n "${FUZZ_CORPUS:-}" ]; then
    corpus="$FUZZ_CORPUS/$target"
    mkdir -p "$corpus"
  else
    corpus="$(mktemp -d)"
    trap 'rm -rf "$corpus"' EXIT
  fi
  kept=()
  if [ -d "$regressions" ]; then kept+=("$regressions"); fi
  echo "== $target: fuzzing for ${seconds}s"
  log="$build/$target.log"
  # shellcheck disable=SC2086
  if ! "$fuzzer" -max_total_time="$seconds" -max_len="${max_len[$target]}" ${limits[$target]} \
    -dict="$root/fuzz/${dictionary[$target]:-dbx.dict}" -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
    "$corpus" "$build/seeds/${seeds_of[$target]:-$target}" "${kept[@]}" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz/smoke.sh: $target found a fault; the input is in $build/artifacts/" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$log"
  if [ -z "${FUZZ_CORPUS:-}" ]; then rm -rf "$corpus"; trap - EXIT; fi
done
