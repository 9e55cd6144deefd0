#!/usr/bin/env python3
"""Reads what vantrel-cli writes the way mail clients and other readers do.

For each mailbox (the corpus's, a generated one with broken chains, and one made of the
header table of compare_headers.py with mboxrd traps in the bodies) it recovers three times
in one run of this script: plain mail_N.eml, --format=mbox --index, and --names=date-subject
with the default --times. Then:
  - Python's mailbox.mbox and Dovecot's doveadm both read the mbox: the same number of
    messages; doveadm's subjects equal the .eml files' own; Python's bodies, after the mboxrd
    unquoting, are byte for byte the .eml files (plus the line end mboxrd adds to a message
    that lacks one);
  - the index has one row per message, and marks the incomplete ones;
  - the named files hold the same bytes as the numbered ones, and their modification times
    equal the Date: headers as Python's email package reads them (the table's deliberate
    differences give our value instead); files without a usable date keep the run's time.
Exits 1 on any difference.
"""

import argparse
import csv
import email.policy
import hashlib
import importlib.util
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


def load_table(path):
    found = importlib.util.spec_from_file_location("compare_headers", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def recover(cli, box, out, *options):
    run = subprocess.run([cli, "--json", "-q", "-o", str(out), *options, str(box)], capture_output=True, check=False)
    document = json.loads(run.stdout.decode("utf-8")) if run.stdout else {}
    if run.returncode != 0:
        fail(f"{box.name} {' '.join(options)}: exit {run.returncode}: {run.stderr.decode(errors='replace')}")
    return document["mailboxes"][0]


def unquote(data):
    return re.sub(rb"(?m)^>(>*From )", rb"\1", data)


def check_mbox(label, path, emls):
    box = mailbox.mbox(path, create=False)
    keys = list(box.keys())
    if len(keys) != len(emls):
        fail(f"{label}: Python's mailbox reads {len(keys)} messages, the .eml files are {len(emls)}")
        return
    for number, (key, eml) in enumerate(zip(keys, emls), 1):
        body = unquote(box.get_bytes(key, from_=False))
        wanted = eml.read_bytes()
        if body != wanted and not (not wanted.endswith(b"\n") and body == wanted + b"\n"):
            fail(f"{label}: message {number} differs from {eml.name} after the mboxrd unquoting")
    print(f"  {label}: Python's mailbox.mbox reads {len(keys)} messages, each equal to its .eml file")


def normal(text):
    return re.sub(r"\s+", " ", text).strip()


def raw_subject(data, table):
    values = table.first_raw_values(data)
    return values.get("subject")


def check_doveadm(label, path, emls, work, table):
    home = work / "doveadm"
    home.mkdir()
    shutil.copy(path, home / "box.mbox")
    uid = os.getuid() if os.getuid() != 0 else 65534  # doveadm gives no mail access to root
    for folder in (work, home):
        folder.chmod(0o777)
    (home / "box.mbox").chmod(0o644)
    config = home / "dovecot.conf"
    config.write_text(f"mail_location = mbox:{home}:INBOX={home}/box.mbox:INDEX=MEMORY\nlog_path = /dev/stderr\n"
                      f"ssl = no\nmail_uid = {uid}\nmail_gid = {uid}\nfirst_valid_uid = 0\nfirst_valid_gid = 0\n"
                      "mbox_read_locks = fcntl\nmbox_write_locks = fcntl\n")
    env = dict(os.environ, HOME=str(home), USER="vantrel")
    run = subprocess.run(["doveadm", "-c", str(config), "-f", "json", "fetch", "hdr.subject", "mailbox", "INBOX", "all"],
                         capture_output=True, env=env, check=False)
    if run.returncode != 0:
        fail(f"{label}: doveadm failed: {run.stderr.decode(errors='replace')}")
        return
    subjects = [entry["hdr.subject"] for entry in json.loads(run.stdout.decode("utf-8", "replace") or "[]")]
    if len(subjects) != len(emls):
        fail(f"{label}: doveadm reads {len(subjects)} messages, the .eml files are {len(emls)}")
        return
    compared = 0
    for number, (subject, eml) in enumerate(zip(subjects, emls), 1):
        ours = raw_subject(eml.read_bytes(), table)
        if ours is None or not ours.isascii():
            continue  # 8-bit header bytes: each reader has its own way with them
        compared += 1
        subject = re.split(r"\n(?=\S)", subject)[0]  # doveadm gives every Subject: field, each on new lines
        if normal(subject) != normal(ours):
            fail(f"{label}: doveadm reads message {number}'s subject as {subject!r}, {eml.name} has {ours!r}")
    print(f"  {label}: doveadm reads {len(subjects)} messages; {compared} ASCII subjects compared, all equal")


def check_index(label, path, report):
    with open(path, "rb") as file:
        if not file.read(3) == b"\xef\xbb\xbf":
            fail(f"{label}: {path.name} does not begin with the UTF-8 byte-order mark")
    with open(path, newline="", encoding="utf-8-sig") as file:
        rows = list(csv.DictReader(file))
    if len(rows) != report["heads"]:
        fail(f"{label}: the index has {len(rows)} rows for {report['heads']} messages")
    broken = [row["file"] for row in rows if row["outcome"] == "chain broken"]
    if broken != report["incomplete"]:
        fail(f"{label}: the index marks {broken} incomplete, the run {report['incomplete']}")
    if [row["file"] for row in report.get("index", [])] != [row["file"] for row in rows]:
        fail(f"{label}: the --json index differs from the index file")


def digest(path):
    return hashlib.md5(path.read_bytes()).hexdigest()


def check_named(label, folder, emls, expected_times, run_start):
    named = sorted(p for p in folder.iterdir() if p.suffix == ".eml")
    by_digest = {digest(eml): number for number, eml in enumerate(emls)}
    if len(named) != len(emls) or sorted(map(digest, named)) != sorted(by_digest):
        fail(f"{label}: the named files are not the numbered files under other names")
        return
    dated = 0
    for path in named:
        expected = expected_times[by_digest[digest(path)]]
        mtime = int(path.stat().st_mtime)
        if expected is not None:
            dated += 1
            if mtime != expected:
                fail(f"{label}: {path.name}: modification time {mtime}, Date: header {expected}")
        elif mtime < run_start - 2:
            fail(f"{label}: {path.name} has no usable date but a time {mtime} before the run")
    print(f"  {label}: {len(named)} named files, {dated} dated by their Date: header, the rest by the run")


def expected_time(data, table, differs):
    if "date" in differs:
        return differs["date"][0]
    values = table.first_raw_values(data)
    if "date" not in values:
        return None
    return table.python_date(re.sub(r"\r?\n", "", values["date"]))


def check_mailbox(cli, box, work, table, differs_by_message):
    label = box.name
    print(label)
    start = time.time()
    plain = recover(cli, box, work / "plain", "--no-times")
    boxed = recover(cli, box, work / "mbox", "--format=mbox", "--index")
    recover(cli, box, work / "named", "--names=date-subject")
    emls = [work / "plain" / f"mail_{i}.eml" for i in range(plain["heads"])]
    if plain["heads"] == 0 or len(list((work / "plain").glob("*.eml"))) != len(emls):
        fail(f"{label}: the plain recovery gave {plain['heads']} messages and other files")
        return
    mbox = work / "mbox" / (box.stem + ".mbox")
    check_mbox(label, mbox, emls)
    check_doveadm(label, mbox, emls, work, table)
    check_index(label, work / "mbox" / (box.stem + ".index.csv"), boxed)
    times = [expected_time(eml.read_bytes(), table, differs_by_message.get(number, {}))
             for number, eml in enumerate(emls)]
    check_named(label, work / "named", emls, times, start)


def table_mailbox(mkbox, table, work):
    """The header table's cases as one mailbox, with lines that mboxrd must quote in each body."""
    messages, differs = [], {}
    for number, case in enumerate(table.CASES):
        raw = case["raw"]
        if raw.endswith(b"\n\n") or raw.endswith(b"\r\n\r\n"):
            raw += b"From the table\n>From quoted\n>>From twice\nFrom  " + case["name"].encode() + b"\n"
        path = work / f"case{number:03}.eml"
        path.write_bytes(raw + (b"" if number % 2 else b"\n"))
        messages.append(str(path))
        differs[number] = case["differs"]
    box = work / "table.dbx"
    subprocess.run([mkbox, str(box), *messages], check=True)
    return box, differs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mkdbx", required=True)
    parser.add_argument("--mkbox", required=True)
    parser.add_argument("--corpus", required=True)
    parser.add_argument("--header-table", required=True)
    args = parser.parse_args()
    if shutil.which("doveadm") is None:
        sys.exit("doveadm is missing: scripts/install-deps.sh installs dovecot-core")
    table = load_table(args.header_table)
    with tempfile.TemporaryDirectory(prefix="vantrel-clients-") as scratch:
        scratch = pathlib.Path(scratch)
        scratch.chmod(0o755)
        boxes = []
        corpus = pathlib.Path(args.corpus)
        if corpus.is_dir():
            boxes += [(box, {}) for box in sorted(corpus.glob("*.dbx"))]
        else:
            print(f"corpus folder {corpus} is absent: only made mailboxes are read")
        generated = scratch / "generated.dbx"
        subprocess.run([args.mkdbx, "--size-mib", "2", "--seed", "3", "--damage", "100", str(generated)],
                       check=True, capture_output=True)
        boxes.append((generated, {}))
        (scratch / "table").mkdir()
        boxes.append(table_mailbox(args.mkbox, table, scratch / "table"))
        for number, (box, differs) in enumerate(boxes):
            work = scratch / f"run{number}"
            work.mkdir()
            check_mailbox(args.cli, box, work, table, differs)
    print(f"{len(boxes)} mailboxes read back, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
