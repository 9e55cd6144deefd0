#!/usr/bin/env bash
# The real mailboxes recovered by vantrel-cli.exe under Wine give the published digests
# (each .md5 lists a mailbox's message digests, upper-case, sorted).
# Usage: corpus.sh VANTREL-CLI.EXE CORPUS-FOLDER. Exits 77 (skipped) without the corpus.
set -euo pipefail
cli=$1 corpus=$2
if [ ! -d "$corpus" ]; then
  echo "skipped: no corpus folder at $corpus"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for digests in "$corpus"/*.md5; do
  name=$(basename "$digests" .md5)
  folder="$out/受信トレイ $name"
  /usr/lib/wine/wine64 "$cli" -q -o "$folder" "$corpus/$name.dbx"
  got=$(cd "$folder" && md5sum mail_*.eml | awk '{print toupper($1)}' | sort)
  if [ "$got" = "$(sort "$digests")" ]; then
    echo "$name: $(wc -l <"$digests") messages, digests as published"
  else
    echo "$name: digests differ from $digests" >&2
    status=1
  fi
done
exit $status
