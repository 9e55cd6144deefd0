#!/usr/bin/env bash
# Links made from the Linux side in the output folder of vantrel-cli.exe under Wine, which shows
# them as plain files: what they lead to, outside the folder, is never written or removed, with
# or without --overwrite, under a name the run writes again or one of its earlier run's.
# Usage: links.sh VANTREL-CLI.EXE VANTREL-TEST-MKBOX.EXE
set -euo pipefail
cli=$1 mkbox=$2
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# vantrel-cli.exe ARGUMENTS...: its exit status in $code, its standard error in err.txt.
run_cli() {
  set +e
  "$wine" "$cli" -q "$@" >/dev/null 2>err.txt
  code=$?
  set -e
}

# A fresh output folder and the file outside that the links lead to.
start() {
  rm -rf out outside
  mkdir outside
  printf mine >outside/target
}

# link KIND NAME: out/NAME becomes a link of that kind to the file outside.
link() {
  rm -f "out/$2"
  if [ "$1" = symbolic ]; then
    ln -s "$work/outside/target" "out/$2"
  else
    ln outside/target "out/$2"
  fi
}

outside_kept() {
  if [ ! -f outside/target ] || [ "$(cat outside/target)" != mine ]; then
    fail "$1: the file outside the folder was written or removed"
    cat err.txt >&2
  fi
}

printf 'Subject: one\r\n\r\nfirst\r\n' >one.eml
printf 'Subject: two\r\n\r\nsecond\r\n' >two.eml
"$wine" "$mkbox" two.dbx one.eml two.eml >/dev/null 2>&1
"$wine" "$mkbox" one.dbx one.eml >/dev/null 2>&1

# mail_0.eml and index.csv are written again by the second run; mail_1.eml is left of the
# first, for --overwrite to remove; the record is read, then replaced.
for name in mail_0.eml mail_1.eml index.csv vantrel-run.json; do
  for kind in symbolic hard; do
    what="$name as a $kind link"
    start
    run_cli --index -o out two.dbx
    [ "$code" = 0 ] || fail "$what: the first run failed ($code)"
    link "$kind" "$name"
    run_cli --overwrite --index -o out one.dbx
    outside_kept "$what"
    if [ "$name" = mail_0.eml ] || [ "$name" = index.csv ]; then
      [ "$code" = 0 ] || fail "$what: the second run failed ($code)"
      [ "$(cat "out/$name")" != mine ] || fail "$what: the run did not write its own file"
    fi
    # Without an earlier run, under a name the run writes.
    if [ "$name" != mail_1.eml ]; then
      start
      mkdir out
      link "$kind" "$name"
      run_cli --overwrite --index -o out one.dbx
      outside_kept "$what, in an empty folder"
    fi
  done
done

# A record crafted to list the user's own files and a link: nothing of theirs goes.
start
mkdir -p out/user.attachments
for file in user.eml my.mbox notes-index.csv user.attachments/doc.pdf; do
  printf mine >"out/$file"
done
link symbolic mail_5.eml
cat >out/vantrel-run.json <<'EOF'
{"mailbox": "one.dbx", "finished": "2026-01-02T03:04:05Z",
 "files": ["user.eml", "my.mbox", "notes-index.csv", "mail_5.eml"],
 "attachments": [{"folder": "user.attachments", "files": ["doc.pdf"]}]}
EOF
run_cli --overwrite -o out one.dbx
[ "$code" = 0 ] || fail "crafted record: the run failed ($code)"
for file in user.eml my.mbox notes-index.csv user.attachments/doc.pdf; do
  if [ ! -f "out/$file" ] || [ "$(cat "out/$file")" != mine ]; then
    fail "crafted record: out/$file was removed or changed"
  fi
done
outside_kept "crafted record"
grep -q "were not removed" err.txt || fail "crafted record: the run does not say what it left"

[ "$status" = 0 ] && echo "every file outside the output folder kept its bytes"
exit $status
