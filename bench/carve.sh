# The carve's measurement, sourced by bench/run.sh --carve (which sets here, scratch, cli,
# mkdbx, rounds, runs, log and the helpers time_pair, ratio, fmt).

carve_slot=$((1024 * 1024 * 1024))
# The byte where mailbox K (0..3) begins: in its own GiB, at an odd sector.
carve_offset() { echo $(($1 * carve_slot + (2 * $1 + 3) * 512)); }

carve_prepare() {
  local k places=()
  for k in 0 1 2 3; do
    if [ ! -f "$scratch/c$k.counts" ]; then
      "$mkdbx" --size-mib 1000 --seed $((k + 1)) --damage 2 --manifest "$scratch/c$k.md5" "$scratch/c$k.dbx" \
        >"$scratch/c$k.counts"
    fi
    places+=("$scratch/c$k.dbx@$(carve_offset $k)")
  done
  [ -f "$scratch/img4.img" ] || "$here/tools/mkimage.sh" "$scratch/img4.img" 4096 "${places[@]}"
  [ -f "$scratch/img1.img" ] || "$here/tools/mkimage.sh" "$scratch/img1.img" 1024 "${places[0]}"
  rm -f "$scratch"/c?.dbx
  cat "$scratch/img4.img" "$scratch/img1.img" >/dev/null  # warm the page cache
}

# Carves the 4 GiB image as a user would and checks every mailbox's group: its counts and
# every file's digest against the generator's.
carve_check() {
  local out="$scratch/work/carve" k json group got want
  rm -rf "$out" && mkdir -p "$out"
  json="$scratch/work/carve.json"
  "$cli" -q --carve --json -o "$out" "$scratch/img4.img" >"$json"
  for k in 0 1 2 3; do
    group="img4.img@+0x$(printf '%x' "$(carve_offset $k)")"
    got=$(python3 -c 'import json, sys
g = [g for g in json.load(open(sys.argv[1]))["images"][0]["groups"] if g["shift"] == sys.argv[2]][0]
print("messages %d complete %d chunks %d" % (g["heads"], g["complete"], g["chunks"]))' "$json" "${group#*@}")
    want=$(cat "$scratch/c$k.counts")
    if [ "$got" != "$want" ]; then
      echo "bench/run.sh: carve: group $group gave '$got', the generator expects '$want'" >&2
      exit 1
    fi
    (cd "$out/$group" && md5sum --quiet -c "$scratch/c$k.md5") || {
      echo "bench/run.sh: carve: $group: message files differ from the generator's digests" >&2
      exit 1
    }
  done
  echo "checked: the four mailboxes' groups match the generator (counts and every message's digest)"
  python3 -c 'import json, sys
t = json.load(open(sys.argv[1]))["images"][0]["totals"]
print("the carve: %d groups (%d listed only), %d messages, %d copies not written again" % (t["groups"],
      t["listedOnly"], t["heads"], t["copies"]))' "$json"
  rm -rf "$out"
}

carve_rss_mib() {
  local out="$scratch/work/rss"
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -v "$cli" -q --carve "$@" -o "$out" "$scratch/img4.img" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
  rm -rf "$out"
}

carve_bench() {
  echo "vantrel-cli: $cli"
  echo "page cache warm; $rounds rounds of $runs runs (after one warm-up) per pair; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  carve_prepare
  carve_check
  local t4 d4 r4 t1 d1 r1 s4 k4
  read -r t4 d4 r4 < <(time_pair carve4 "true" "$cli -q --carve --dry-run $scratch/img4.img" \
    "dd if=$scratch/img4.img of=/dev/null bs=4M status=none")
  read -r _ k4 s4 < <(time_pair carve4k "true" "$cli -q --carve --dry-run $scratch/img4.img" \
    "dd if=$scratch/img4.img of=/dev/null bs=32K status=none")
  read -r t1 d1 r1 < <(time_pair carve1 "true" "$cli -q --carve --dry-run $scratch/img1.img" \
    "dd if=$scratch/img1.img of=/dev/null bs=4M status=none")
  printf '\n%-8s %-22s %-22s %s\n' image "carve --dry-run" "dd bs=4M" ratio
  printf '%-8s %-22s %-22s %sx\n' "1 GiB" "$(fmt "$t1")" "$(fmt "$d1")" "$(ratio "$r1" 1)"
  printf '%-8s %-22s %-22s %sx\n' "4 GiB" "$(fmt "$t4")" "$(fmt "$d4")" "$(ratio "$r4" 1)"
  echo "4 GiB against dd bs=32K (the baseline of the mailbox dry run): $(fmt "$k4"), ratio $(ratio "$s4" 1)x"
  echo "growth 1 GiB -> 4 GiB: carve $(ratio "$t4" "$t1")x, dd $(ratio "$d4" "$d1")x (size 4x)"
  echo "peak RSS of a whole carve of 4 GiB: $(carve_rss_mib) MiB (budget 512 MiB);" \
    "with --memory 64M: $(carve_rss_mib --memory 64M) MiB"
  echo "target: carve <= 2x dd; peak RSS <= the budget; growth linear"
  echo "hyperfine's own output: $log"
}
