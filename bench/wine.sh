#!/usr/bin/env bash
# bench/wine.sh [--size-mib N] [--runs N]
#
# Times the Windows vantrel-cli.exe under Wine against the Linux vantrel-cli in the same run,
# page cache warm, on a generated mailbox (vantrel-mkdbx --size-mib N --seed 1 --damage 2,
# 128 MiB by default): the --format=mbox recovery and the recovery of one file per message,
# each the median of N runs (3 by default) after one warm-up. Wine's own start-up (the median
# of N runs of `vantrel-cli.exe --version`) is timed apart: the ratios are printed with it
# and without it. Both builds' results are checked first: the same files, byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
size=128
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mib) size="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/wine.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

"$here/scripts/install-deps.sh"
linux="$here/build-bench"
cmake -S "$here" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_BUILD_APP=OFF \
  -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_TOOLS=ON >/dev/null
ninja -C "$linux" -j2 vantrel-cli vantrel-mkdbx >/dev/null
"$here/scripts/build-windows.sh" vantrel-cli >/dev/null
exe="$here/build/windows/vantrel-cli.exe"
wine=/usr/lib/wine/wine64

scratch="${VANTREL_BENCH_DIR:-$here/bench/out}/wine"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap 'stop_wine; rm -rf "$scratch"' EXIT
rm -rf "$scratch"
mkdir -p "$WINEPREFIX"
# The server stays up between runs, as it does for a user who runs the program more than once.
wineserver -p </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1

box="$scratch/m$size.dbx"
"$linux/tools/vantrel-mkdbx" --size-mib "$size" --seed 1 --damage 2 "$box" >/dev/null
# digests DIR: every file's digest but the run's record, whose finishing time differs.
digests() { (cd "$1" && find . -type f ! -name vantrel-run.json | sort | xargs md5sum); }
for form in eml mbox; do
  options=()
  [ "$form" = mbox ] && options=(--format=mbox)
  rm -rf "$scratch/linux" "$scratch/windows"
  "$linux/vantrel-cli" -q "${options[@]}" -o "$scratch/linux" "$box"
  "$wine" "$exe" -q "${options[@]}" -o "$scratch/windows" "$box"
  if ! diff -q <(digests "$scratch/linux") <(digests "$scratch/windows") >/dev/null; then
    echo "bench/wine.sh: the two builds wrote different files ($form)" >&2
    exit 1
  fi
done
rm -rf "$scratch/linux" "$scratch/windows"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$scratch/times.json" \
  -n wine-start "$wine '$exe' --version" \
  --prepare "rm -rf '$scratch/out'" \
  -n linux-mbox "'$linux/vantrel-cli' -q --format=mbox -o '$scratch/out' '$box'" \
  -n wine-mbox "$wine '$exe' -q --format=mbox -o '$scratch/out' '$box'" \
  -n linux-eml "'$linux/vantrel-cli' -q -o '$scratch/out' '$box'" \
  -n wine-eml "$wine '$exe' -q -o '$scratch/out' '$box'" >/dev/null 2>&1
python3 - "$scratch/times.json" "$size" "$runs" <<'PY'
import json, statistics, sys
t = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
start = t["wine-start"]
print(f"{sys.argv[2]} MiB mailbox, medians of {sys.argv[3]} runs; Wine's start-up (vantrel-cli.exe --version): {start:.3f} s")
for form, name in (("mbox", "--format=mbox"), ("eml", "one file per message")):
    linux, wine = t[f"linux-{form}"], t[f"wine-{form}"]
    print(f"{name:>21}: Linux {linux:.3f} s, Windows under Wine {wine:.3f} s: {wine / linux:.2f}x,"
          f" {(wine - start) / linux:.2f}x without Wine's start-up")
PY
