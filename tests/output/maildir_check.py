#!/usr/bin/env python3
"""Reads the Maildirs that vantrel-cli --format=maildir writes the way mail readers do.

For each mailbox (the corpus's when its folder exists, and generated ones) it recovers the plain
mail_N.eml files and a Maildir, then:
  - Python's mailbox.Maildir reads every message of cur back, byte for byte its mail_N.eml;
    new and tmp are empty, and each file's modification time is the one the .eml run gave it;
  - Dovecot's doveadm, pointed at the folder with mail_location=maildir:, lists as many
    messages and fetches each one's text equal to its .eml file's;
  - a store of two folders recovered with --recursive --maildir-plus is one Maildir++ root that
    doveadm lists as INBOX and one folder per mailbox, each holding its mailbox's messages.
doveadm runs as a command by itself: no server is started, nothing listens. Exits 1 on any
difference.
"""

import argparse
import json
import mailbox
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def recover(cli, out, *arguments):
    run = subprocess.run([cli, "--json", "-q", "-o", str(out), *map(str, arguments)], capture_output=True,
                         check=False)
    if run.returncode != 0:
        fail(f"{' '.join(map(str, arguments))}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
    return json.loads(run.stdout.decode("utf-8")) if run.stdout else {"mailboxes": []}


def index_of(key):
    """The message's number in the run, from the name MaildirSink gives it."""
    found = re.search(r"Q(\d+)\.vantrel", key)
    return int(found.group(1)) if found else -1


def check_python(label, maildir, plain, started):
    emls = {int(p.stem[5:]): p for p in plain.glob("mail_*.eml")}
    box = mailbox.Maildir(str(maildir), factory=None, create=False)
    keys = list(box.keys())
    if len(keys) != len(emls):
        fail(f"{label}: Python's mailbox.Maildir reads {len(keys)} messages, the .eml files are {len(emls)}")
        return
    for key in keys:
        eml = emls.get(index_of(key))
        if eml is None or box.get_bytes(key) != eml.read_bytes():
            fail(f"{label}: message {key} is not byte for byte its .eml file")
            continue
        delivered = maildir / "cur" / pathlib.Path(box._toc[key]).name
        dated = eml.stat().st_mtime < started - 2  # else the run's time: the message has no usable date
        if dated and int(delivered.stat().st_mtime) != int(eml.stat().st_mtime):
            fail(f"{label}: {delivered.name} is dated {delivered.stat().st_mtime}, its .eml {eml.stat().st_mtime}")
    for empty in ("new", "tmp"):
        if any((maildir / empty).iterdir()):
            fail(f"{label}: {empty} is not empty after a whole run")
    print(f"  {label}: Python's mailbox.Maildir reads {len(keys)} messages, each equal to its .eml file and dated as it")


def doveadm(home, root, *arguments):
    """Runs doveadm alone on the Maildir++ root `root`; its own files go to `home`."""
    uid = os.getuid() if os.getuid() != 0 else 65534  # doveadm gives no mail access to root
    config = home / "dovecot.conf"
    config.write_text(f"mail_location = maildir:{root}:INDEX=MEMORY:CONTROL={home}/control\nlog_path = /dev/stderr\n"
                      f"ssl = no\nmail_uid = {uid}\nmail_gid = {uid}\nfirst_valid_uid = 0\nfirst_valid_gid = 0\n")
    env = dict(os.environ, HOME=str(home), USER="vantrel")
    run = subprocess.run(["doveadm", "-c", str(config), "-f", "json", *arguments], capture_output=True, env=env,
                         check=False)
    if run.returncode != 0:
        fail(f"doveadm {' '.join(arguments)} failed: {run.stderr.decode(errors='replace')}")
        return []
    return json.loads(run.stdout.decode("utf-8", "replace") or "[]")


def open_to_doveadm(work):
    """doveadm reads as an unprivileged user: the scratch folder is opened to it."""
    for path in [work, *work.rglob("*")]:
        path.chmod(0o777 if path.is_dir() else 0o644)
    home = work / "doveadm"
    (home / "control").mkdir(parents=True)
    for folder in (home, home / "control"):
        folder.chmod(0o777)
    return home


def check_doveadm(label, maildir, plain, work):
    home = open_to_doveadm(work)
    # The first look makes Dovecot's own control files and, with them, sees no message yet.
    doveadm(home, maildir, "mailbox", "status", "messages", "INBOX")
    status = doveadm(home, maildir, "mailbox", "status", "messages", "INBOX")
    listed = int(status[0]["messages"]) if status else -1
    texts = [entry["text"] for entry in doveadm(home, maildir, "fetch", "text", "mailbox", "INBOX", "all")]
    emls = sorted(plain.glob("mail_*.eml"))
    wanted = sorted(eml.read_bytes().decode("utf-8", "replace").replace("\r\n", "\n") for eml in emls)
    got = sorted(text.replace("\r\n", "\n") for text in texts)
    if listed != len(wanted):
        fail(f"{label}: doveadm lists {listed} messages in INBOX, the .eml files are {len(wanted)}")
    elif len(got) != len(wanted):
        fail(f"{label}: doveadm fetches {len(got)} messages, the .eml files are {len(wanted)}")
    elif got != wanted:
        differ = sum(1 for a, b in zip(got, wanted) if a != b)
        fail(f"{label}: doveadm fetches {differ} messages unlike any .eml file")
    else:
        print(f"  {label}: doveadm lists and fetches {len(got)} messages, each equal to its .eml file")


def check_mailbox(cli, box, work):
    label = box.name
    print(label)
    started = time.time()
    recover(cli, work / "plain", box)
    document = recover(cli, work / "maildir", "--format=maildir", box)
    reports = document["mailboxes"]
    maildir = work / "maildir" / box.stem
    if not reports or not (maildir / "cur").is_dir():
        fail(f"{label}: no Maildir {maildir}")
        return
    check_python(label, maildir, work / "plain", started)
    check_doveadm(label, maildir, work / "plain", work)


def check_store(cli, mkdbx, work):
    """Two folders of a store, one mailbox each, as Maildir++ subfolders of one root."""
    print("store")
    started = time.time()
    store = work / "store"
    for number, folder in enumerate(("Local Folders", "Archive")):
        (store / folder).mkdir(parents=True)
        subprocess.run([mkdbx, "--size-mib", "1", "--seed", str(7 + number), str(store / folder / "Inbox.dbx")],
                       check=True, capture_output=True)
    recover(cli, work / "root", "--format=maildir", "--maildir-plus", "--recursive", store)
    counts = {}
    for folder in ("Local Folders", "Archive"):
        plain = work / ("plain-" + folder)
        recover(cli, plain, store / folder / "Inbox.dbx")
        counts[folder] = len(list(plain.glob("mail_*.eml")))
        subfolder = work / "root" / f".{folder}.Inbox"
        if not (subfolder / "cur").is_dir():
            fail(f"store: no Maildir++ subfolder {subfolder.name}")
            continue
        check_python(f"store {folder}", subfolder, plain, started)
    home = open_to_doveadm(work)
    doveadm(home, work / "root", "mailbox", "status", "messages", "INBOX")
    listed = sorted(entry["mailbox"] for entry in doveadm(home, work / "root", "mailbox", "list"))
    wanted = sorted(["INBOX", "Archive", "Archive.Inbox", "Local Folders", "Local Folders.Inbox"])
    if not set(["INBOX", "Archive.Inbox", "Local Folders.Inbox"]).issubset(listed):
        fail(f"store: doveadm lists {listed}, wanted {wanted}")
        return
    for folder, count in counts.items():
        found = doveadm(home, work / "root", "fetch", "guid", "mailbox", f"{folder}.Inbox", "all")
        if len(found) != count:
            fail(f"store: doveadm fetches {len(found)} messages from {folder}.Inbox, its .eml files are {count}")
    print(f"  store: doveadm lists {listed}, each mailbox's folder with all its messages")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mkdbx", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    if shutil.which("doveadm") is None:
        sys.exit("doveadm is missing: scripts/install-deps.sh installs dovecot-core")
    with tempfile.TemporaryDirectory(prefix="vantrel-maildir-") as scratch:
        scratch = pathlib.Path(scratch)
        scratch.chmod(0o755)
        boxes = []
        corpus = pathlib.Path(args.corpus)
        if corpus.is_dir():
            boxes += sorted(corpus.glob("*.dbx"))
        else:
            print(f"corpus folder {corpus} is absent: only made mailboxes are read")
        for seed, damage in ((3, "100"), (5, "0")):
            generated = scratch / f"generated{seed}.dbx"
            subprocess.run([args.mkdbx, "--size-mib", "2", "--seed", str(seed), "--damage", damage, str(generated)],
                           check=True, capture_output=True)
            boxes.append(generated)
        for number, box in enumerate(boxes):
            work = scratch / f"run{number}"
            work.mkdir()
            check_mailbox(args.cli, box, work)
        (scratch / "store-run").mkdir()
        check_store(args.cli, args.mkdbx, scratch / "store-run")
    print(f"{len(boxes)} mailboxes and a store read back, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
