#!/usr/bin/env python3
"""Reads the .pst files that vantrel-cli --format=pst writes of the corpus with two readers.

For each mailbox of the corpus, recovered alone, and for a store of them (two at its top, one in a
folder below) recovered with --recursive into one file:
  - the run succeeds, says in its JSON which file it wrote, and leaves only that file and its
    record in the output folder (no temporary file);
  - pffinfo opens the file, and our structure check accepts it;
  - pffexport finds one folder per mailbox under the top of the personal folders, named as the
    store names them (a folder below flattened: "Archive - <mailbox>"), each holding as many
    messages as the mailbox's expected digests list;
  - readpst reads the same count from each folder.
A second run into the same folder is refused without --overwrite and replaces the file with it.
Exits 77 (skipped) when the corpus folder is absent, 1 on any difference.
"""

import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def run(*arguments, cwd=None):
    return subprocess.run([str(a) for a in arguments], capture_output=True, check=False, cwd=cwd)


def recover(cli, out, *arguments):
    done = run(cli, "--json", "-q", "--format=pst", "-o", out, *arguments)
    document = json.loads(done.stdout.decode("utf-8")) if done.stdout else {"mailboxes": []}
    return done.returncode, document


def pff_counts(pst, work):
    """Messages per folder under the top of the personal folders, as pffexport finds them."""
    target = pathlib.Path(work) / "pff"
    done = run("pffexport", "-q", "-t", target, pst)
    if done.returncode != 0:
        fail(f"{pst}: pffexport failed: {done.stderr.decode(errors='replace')}")
        return {}
    top = pathlib.Path(str(target) + ".export") / "Top of Personal Folders"
    return {folder.name: len(list(folder.glob("Message*"))) for folder in top.iterdir() if folder.is_dir()}


def readpst_counts(pst, work):
    """Messages per folder, as readpst tells it while it writes them."""
    target = pathlib.Path(work) / "readpst"
    target.mkdir()
    done = run("readpst", "-r", "-o", target, pst)
    if done.returncode != 0:
        fail(f"{pst}: readpst failed: {done.stderr.decode(errors='replace')}")
    counts = {}
    for line in done.stdout.decode(errors="replace").splitlines():
        found = re.match(r'\s*"(.*)" - (\d+) items done', line)
        if found:
            counts[found.group(1)] = int(found.group(2))
    return counts


def check_file(label, pst, expected, check, work):
    if run("pffinfo", pst).returncode != 0:
        fail(f"{label}: pffinfo cannot open {pst}")
    done = run(check, pst)
    if done.returncode != 0:
        fail(f"{label}: the structure check refuses it: {done.stdout.decode(errors='replace')[:400]}")
    pff = {name: count for name, count in pff_counts(pst, work).items() if name != "Deleted Items"}
    if pff != expected:
        fail(f"{label}: pffexport reads {pff}, expected {expected}")
    readpst = readpst_counts(pst, work)
    for folder, count in expected.items():
        if readpst.get(folder) != count:
            fail(f"{label}: readpst reads {readpst.get(folder)} messages in {folder}, expected {count}")


def expected_count(mailbox):
    digests = mailbox.with_suffix(".md5")
    return len([line for line in digests.read_text().splitlines() if line.strip()])


def check_alone(cli, check, mailbox, work):
    out = work / "alone"
    code, document = recover(cli, out, mailbox)
    entry = document["mailboxes"][0] if document["mailboxes"] else {}
    pst = out / (mailbox.stem + ".pst")
    if code != 0 or entry.get("file") != str(pst.resolve()) and entry.get("file") != str(pst):
        fail(f"{mailbox.name}: exit {code}, file {entry.get('file')}, expected {pst}")
    if sorted(p.name for p in out.iterdir()) != [pst.name, "vantrel-run.json"]:
        fail(f"{mailbox.name}: the folder holds {sorted(p.name for p in out.iterdir())}")
    check_file(mailbox.name, pst, {mailbox.stem: expected_count(mailbox)}, check, work)


def check_store(cli, check, boxes, work):
    store = work / "Mail"
    (store / "Archive").mkdir(parents=True)
    expected = {}
    for number, mailbox in enumerate(boxes):
        below = number == len(boxes) - 1
        shutil.copyfile(mailbox, (store / "Archive" if below else store) / mailbox.name)
        expected[("Archive - " if below else "") + mailbox.stem] = expected_count(mailbox)
    out = work / "store"
    code, _ = recover(cli, out, "--recursive", store)
    if code != 0:
        fail(f"store: exit {code}")
    if sorted(p.name for p in out.iterdir()) != ["Mail.pst", "vantrel-run.json"]:
        fail(f"store: the folder holds {sorted(p.name for p in out.iterdir())}")
    check_file("store", out / "Mail.pst", expected, check, work / "read-store")
    before = (out / "Mail.pst").stat().st_ino
    code, _ = recover(cli, out, "--recursive", store)
    if code == 0 or (out / "Mail.pst").stat().st_ino != before:
        fail(f"store again without --overwrite: exit {code}, the file was replaced")
    code, _ = recover(cli, out, "--recursive", "--overwrite", store)
    if code != 0 or (out / "Mail.pst").stat().st_ino == before:
        fail(f"store again with --overwrite: exit {code}, the file was not replaced")
    check_file("store replaced", out / "Mail.pst", expected, check, work / "read-again")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--check", required=True)
    parser.add_argument("--corpus", required=True)
    args = parser.parse_args()
    corpus = pathlib.Path(args.corpus)
    if not corpus.is_dir():
        print(f"corpus folder {corpus} is absent: skipped")
        return 77
    boxes = sorted(corpus.glob("*.dbx"))
    with tempfile.TemporaryDirectory() as temporary:
        for mailbox in boxes:
            work = pathlib.Path(temporary) / mailbox.stem
            work.mkdir()
            check_alone(args.cli, args.check, mailbox, work)
        for folder in ("read-store", "read-again"):
            (pathlib.Path(temporary) / folder).mkdir()
        check_store(args.cli, args.check, boxes, pathlib.Path(temporary))
    print(f"{len(boxes)} mailboxes and a store of them read back: {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
