#!/usr/bin/env bash
# bench/wine.sh [--size-mib N] [--runs N]
#
# Times a full recovery of a generated mailbox (vantrel-mkdbx --size-mib N --seed 1
# --damage 2, 512 MiB by default) by the Windows vantrel-cli.exe under Wine against the Linux
# vantrel-cli in the same run, page cache warm, and prints the ratio of the medians. Both
# results are checked first: the same message files, byte for byte. Wine's own start-up is
# part of the Windows time, as it is of every run under Wine.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
size=512
runs=1 # a recovery under Wine takes minutes: one run of each, after the checking runs warmed the cache
while [ $# -gt 0 ]; do
  case "$1" in
    --size-mib) size="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

scratch="${VANTREL_BENCH_DIR:-$here/bench/out}/wine"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap 'stop_wine; rm -rf "$scratch"' EXIT
rm -rf "$scratch"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1

box="$scratch/m$size.dbx"
"$linux/tools/vantrel-mkdbx" --size-mib "$size" --seed 1 --damage 2 "$box"
"$linux/vantrel-cli" -q -o "$scratch/linux" "$box"
/usr/lib/wine/wine64 "$here/build/windows/vantrel-cli.exe" -q -o "$scratch/windows" "$box"
if ! diff -q <(cd "$scratch/linux" && md5sum mail_*.eml | sort) <(cd "$scratch/windows" && md5sum mail_*.eml | sort); then
  echo "bench/wine.sh: the two builds wrote different messages" >&2
  exit 1
fi

hyperfine --style basic --runs "$runs" --export-json "$scratch/times.json" \
  --prepare "rm -rf '$scratch/out'" \
  -n linux "'$linux/vantrel-cli' -q -o '$scratch/out' '$box'" \
  -n windows-under-wine "/usr/lib/wine/wine64 '$here/build/windows/vantrel-cli.exe' -q -o '$scratch/out' '$box'"
python3 - "$scratch/times.json" <<'PY'
import json, statistics, sys
results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
print(f"full recovery, Windows build under Wine / Linux build: {results['windows-under-wine'] / results['linux']:.2f}x")
PY
