#!/usr/bin/env python3
"""Writes PSTs of messages made in code (and of the corpus's recovered messages, when the corpus is
there) with vantrel-pst-make, reads them back with pffexport and readpst, and checks that every
message agrees field by field with what our MIME reader read in it (the maker's JSON dump).

usage: compare_readers.py VANTREL_PST_MAKE --check VANTREL_PST_CHECK [--cli VANTREL_CLI --corpus DIR] [--many N]
"""

import argparse
import datetime
import email
import email.policy
import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generated_mail  # noqa: E402

KINDS = {1: "To", 2: "CC", 3: "BCC"}
# What marks a message that a broken chain cut short.
CUT_CATEGORY = "Incomplete (broken chain)"


def run(args, cwd=None):
    done = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise SystemExit("%s failed (%d): %s%s" % (args[0], done.returncode, done.stdout.decode(errors="replace"),
                                                 done.stderr.decode(errors="replace")))
    return done.stdout


def fields_of(path):
    fields = {}
    if os.path.exists(path):
        for line in open(path, encoding="utf-8", errors="replace").read().splitlines():
            name, separator, value = line.partition(":")
            if separator and value.startswith("\t"):
                fields.setdefault(name.strip(), value.lstrip("\t"))
    return fields


def pff_time(text):
    if not text:
        return None
    stamp = datetime.datetime.strptime(re.sub(r"\.\d+ UTC$", "", text), "%b %d, %Y %H:%M:%S")
    return int(stamp.replace(tzinfo=datetime.timezone.utc).timestamp())


def item_value(folder, entry_type):
    """One value among the item values pffexport dumped, as bytes; None when absent."""
    path = os.path.join(folder, "ItemValues.txt")
    if not os.path.exists(path):
        return None
    for entry in open(path, encoding="utf-8", errors="replace").read().split("\n\n"):
        if re.search(r"^Entry type:\s+0x%08x$" % entry_type, entry, re.M):
            return bytes.fromhex("".join(line[12:61] for line in entry.splitlines() if line.startswith("0x")))
    return None


def read_categories(folder):
    """The categories (the named property "Keywords") among the item values pffexport dumped."""
    path = os.path.join(folder, "ItemValues.txt")
    if not os.path.exists(path):
        return []
    text = open(path, encoding="utf-8", errors="replace").read()
    for entry in text.split("\n\n"):
        if re.search(r"^Maps to entry:\s+Keywords$", entry, re.M):
            data = bytes.fromhex("".join(line[12:61] for line in entry.splitlines() if line.startswith("0x")))
            count = int.from_bytes(data[:4], "little")
            offsets = [int.from_bytes(data[4 + 4 * i:8 + 4 * i], "little") for i in range(count)] + [len(data)]
            return [data[offsets[i]:offsets[i + 1]].decode("utf-16-le") for i in range(count)]
    return []


def read_pff(folder):
    """One message as pffexport wrote it: the item values Outlook shows."""
    headers = fields_of(os.path.join(folder, "OutlookHeaders.txt"))
    recipients = []
    path = os.path.join(folder, "Recipients.txt")
    if os.path.exists(path):
        for block in open(path, encoding="utf-8", errors="replace").read().split("\n\n"):
            values = {}
            for line in block.splitlines():
                name, _, value = line.partition(":")
                values[name.strip()] = value.lstrip("\t")
            if values.get("Email address") is not None:
                recipients.append((values.get("Display name", ""), values["Email address"],
                                   values.get("Recipient type", "")))
    attachments = []
    # The attachments are "N_name" files and "AttachmentN" folders; -d adds the table's values.
    exported = [p for p in glob.glob(os.path.join(folder, "Attachments", "*"))
                if re.match(r"(\d+_|Attachment\d+$)", os.path.basename(p))]
    for name in sorted(exported, key=lambda p: int(re.search(r"\d+", os.path.basename(p)).group(0))):
        if os.path.isdir(name):
            inner = read_pff(os.path.join(name, "Message00001"))
            attachments.append(("embedded", inner["subject"], lines(inner["body"])))
            continue
        data = open(name, "rb").read()
        attachments.append((os.path.basename(name).split("_", 1)[1], hashlib.md5(data).hexdigest().upper()))

    def body(name):
        path = os.path.join(folder, name)
        return open(path, "rb").read() if os.path.exists(path) else b""
    return {"subject": headers.get("Subject", ""), "senderName": headers.get("Sender name", ""),
            "senderAddress": headers.get("Sender email address", ""),
            "sent": pff_time(headers.get("Client submit time")), "received": pff_time(headers.get("Delivery time")),
            "flags": int(headers.get("Flags", "0x0").split()[0], 16), "recipients": recipients,
            "body": body("Message.txt"), "html": body("Message.html"), "attachments": attachments,
            "categories": read_categories(folder), "headers": body("InternetHeaders.txt"),
            "messageId": (item_value(folder, 0x1035) or b"").decode("utf-16-le"),
            "prefix": (item_value(folder, 0x003D) or b"").decode("utf-16-le"),
            "normalized": (item_value(folder, 0x0E1D) or b"").decode("utf-16-le")}


def leaves(part):
    if part.is_multipart():
        for child in part.get_payload():
            yield from leaves(child)
    else:
        yield part


def read_readpst(path):
    return read_readpst_bytes(open(path, "rb").read())


def read_readpst_bytes(raw):
    """One message as readpst wrote it: its bodies and attachments."""
    # readpst starts an attached message with an mbox separator line of its own, quoted.
    if raw.startswith((b"From ", b">From ")):
        raw = raw.split(b"\n", 1)[1]
    # An attached message is read as the bytes it holds, not parsed and written again.
    raw = raw.replace(b"Content-Type: message/rfc822", b"Content-Type: application/x-rfc822", 1)
    message = email.message_from_bytes(raw, policy=email.policy.default)
    plain = html = None
    attachments = []
    for part in leaves(message):
        payload = part.get_payload(decode=True) or b""
        name = part.get_filename()
        if part.get_content_type() == "application/x-rfc822":
            inner = read_readpst_bytes(payload)
            attachments.append(("embedded", inner["subject"], lines(inner["body"])))
        elif name:
            attachments.append((name, hashlib.md5(payload).hexdigest().upper()))
        elif part.get_content_type() == "text/plain" and plain is None:
            plain = payload
        elif part.get_content_type() == "text/html" and html is None:
            html = payload
    return {"subject": str(message["Subject"] or ""), "body": plain or b"", "html": html or b"",
            "attachments": attachments}


def lines(data):
    return data.replace(b"\r\n", b"\n").rstrip(b"\n")


# Known differences that are the readers' own, each made equal on both sides and counted:
# libpff (pffexport 20180714) reads a UTF-16 surrogate pair as another character past U+FFFF;
# pffexport writes an attachment's file name with ASCII punctuation other than " ._-()" as "_";
# readpst writes a file name with parentheses unquoted, so that a MIME reader cuts it (its
# attachments are compared by their bytes alone).
KNOWN = {"libpff: characters past U+FFFF": 0, "pffexport: punctuation in file names": 0}


def past_bmp(text):
    plain = re.sub("[\U00010000-\U0010FFFF]", "\uFFFD", text)
    if plain != text:
        KNOWN["libpff: characters past U+FFFF"] += 1
    return plain


def past_bmp_bytes(data):
    return past_bmp(data.decode("utf-8", errors="surrogateescape")).encode("utf-8", errors="surrogateescape")


def file_name(name):
    plain = "".join("_" if c.isascii() and not c.isalnum() and c not in " ._-()" else c for c in name)
    if plain != name:
        KNOWN["pffexport: punctuation in file names"] += 1
    return plain


def attachment_key(attachment, named):
    """An attachment as the readers show it: an embedded message by its subject and body."""
    inner = attachment.get("embedded")
    if inner:
        subject = past_bmp(inner["subject"]) if named else inner["subject"]
        return ("embedded", subject, lines(inner["body"].encode("utf-8")))
    if named:
        return (file_name(past_bmp(attachment["name"])), attachment["md5"])
    return ("bytes", attachment["md5"])


def compare(expected, pff, readpst):
    """The differences, each as (field, reader, ours, theirs)."""
    found = []

    def check(field, reader, ours, theirs):
        if ours != theirs:
            found.append((field, reader, repr(ours)[:120], repr(theirs)[:120]))
    check("subject", "pffexport", past_bmp(expected["subject"]), past_bmp(pff["subject"]))
    check("sender name", "pffexport", past_bmp(expected["senderName"]), past_bmp(pff["senderName"]))
    check("sender address", "pffexport", expected["senderAddress"], pff["senderAddress"])
    check("sent", "pffexport", expected["sent"], pff["sent"])
    check("received", "pffexport", expected["received"] or expected["sent"], pff["received"])
    # "Re: x" as Outlook keeps it: one to three characters but colon, blank and digits, a colon.
    split = re.match(r"([^: 0-9]{1,3}): *(.*)\Z", expected["subject"], re.S)
    check("subject prefix", "pffexport", split.group(1) + ": " if split else "", pff["prefix"])
    check("normalized subject", "pffexport", past_bmp(split.group(2) if split else expected["subject"]),
          past_bmp(pff["normalized"]))
    wanted = (0x01 if expected["read"] else 0) | (0x10 if expected["attachments"] else 0)
    check("flags", "pffexport", wanted, pff["flags"] & 0x11)
    check("transport headers", "pffexport", expected["headers"].encode("utf-8"), pff["headers"])
    check("message id", "pffexport", expected["messageId"], pff["messageId"])
    check("categories", "pffexport", [CUT_CATEGORY] if expected["cut"] else [], pff["categories"])
    check("recipients", "pffexport",
          [(past_bmp(r["name"] or r["address"]), r["address"], KINDS[r["kind"]]) for r in expected["recipients"]],
          [(past_bmp(name), address, kind) for name, address, kind in pff["recipients"]])
    body = expected["body"].encode("utf-8")
    html = bytes.fromhex(expected["html"])
    check("plain body", "pffexport", lines(past_bmp_bytes(body)), lines(past_bmp_bytes(pff["body"])))
    check("plain body", "readpst", lines(body), lines(readpst["body"]))
    for reader, read in (("pffexport", pff), ("readpst", readpst)):
        check("html body", reader, lines(html), lines(read["html"]))
    check("attachments", "pffexport", [attachment_key(a, True) for a in expected["attachments"]],
          [tuple(past_bmp(k) if isinstance(k, str) else k for k in a) for a in pff["attachments"]])
    # readpst lists a message's attachments last to first; its names are compared by pffexport's.
    check("attachment bytes", "readpst", sorted(attachment_key(a, False) for a in expected["attachments"]),
          sorted(a if a[0] == "embedded" else ("bytes", a[1]) for a in readpst["attachments"]))
    return found


def maker_arguments(work, groups):
    """The maker's arguments for groups: runs of paths go in list files (no command line holds
    50,000 of them); the markers between them (--cut, --read) stay arguments."""
    args = []
    for folder, items in groups:
        args += ["--folder", folder]
        paths = []
        for item in items + ["--end"]:
            if not item.startswith("--"):
                paths.append(item)
                continue
            if paths:
                listing = os.path.join(work, "paths%d.txt" % len(args))
                open(listing, "w", encoding="utf-8").write("\n".join(paths) + "\n")
                args += ["--list", listing]
                paths = []
            if item != "--end":
                args.append(item)
    return args


def write_and_compare(options, work, groups):
    """groups: [(folder, [eml paths])]. Returns the list of differences."""
    pst = os.path.join(work, "out.pst")
    dump = os.path.join(work, "dump.json")
    run([options.maker, pst, dump] + maker_arguments(work, groups))
    print(run([options.check, pst]).decode().strip())
    expected = json.load(open(dump, encoding="utf-8"))
    run(["pffexport", "-q", "-d", "-f", "all", "-m", "all", "-t", os.path.join(work, "pff"), pst])
    os.makedirs(os.path.join(work, "readpst"))
    # One process: with children of its own, readpst may end before the last file is written.
    run(["readpst", "-q", "-j", "0", "-D", "-M", "-e", "-b", "-o", os.path.join(work, "readpst"), pst])
    differences = []
    position = {}
    for message in expected:
        folder = message["folder"]
        position[folder] = position.get(folder, 0) + 1
        number = position[folder]
        pff = read_pff(os.path.join(work, "pff.export", "Top of Personal Folders", folder, "Message%05d" % number))
        readpst = read_readpst(os.path.join(work, "readpst", "Vantrel", folder, "%d.eml" % number))
        for difference in compare(message, pff, readpst):
            differences.append((folder, number) + difference)
    return expected, differences


def generated_groups(work, many):
    folder = os.path.join(work, "eml")
    os.makedirs(folder)
    groups = [("Shapes", []), ("Many", []), ("Large", [])]
    for number, shape in enumerate(generated_mail.SHAPES):
        if number == 2:
            groups[0][1].append("--read")  # the others go in unread
        path = os.path.join(folder, "shape%d.eml" % number)
        open(path, "wb").write(shape(number))
        groups[0][1].append(path)
    # The last of the shapes again, as a message its chain's break cut short.
    groups[0][1].extend(["--cut", path])
    for number in range(many):
        path = os.path.join(folder, "many%d.eml" % number)
        open(path, "wb").write(generated_mail.SHAPES[number % 5](1000 + number))
        groups[1][1].append(path)
    # Past 128 allocation maps' ranges (31 MiB): the first free map page.
    for number in range(4):
        path = os.path.join(folder, "large%d.eml" % number)
        open(path, "wb").write(generated_mail.large_attachment(5000 + number))
        groups[2][1].append(path)
    return groups


def corpus_groups(cli, corpus, work):
    groups = []
    for mailbox in sorted(glob.glob(os.path.join(corpus, "*.dbx"))):
        stem = os.path.splitext(os.path.basename(mailbox))[0]
        out = os.path.join(work, "cli", stem)
        run([cli, mailbox, "-o", out])
        paths = sorted(glob.glob(os.path.join(out, "**", "*.eml"), recursive=True),
                       key=lambda p: [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", p)])
        groups.append((stem, paths))
    return groups


def report(title, expected, differences):
    print("%s: %d messages, %d differences" % (title, len(expected), len(differences)))
    for difference in differences[:40]:
        print("  %s #%d %s (%s): ours %s, theirs %s" % difference)
    for known, count in KNOWN.items():
        print("  known difference, %s: %d fields" % (known, count))
        KNOWN[known] = 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("maker")
    parser.add_argument("--check", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--corpus")
    parser.add_argument("--many", type=int, default=600)
    options = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory() as work:
        generated = os.path.join(work, "gen")
        os.makedirs(generated)
        expected, differences = write_and_compare(options, generated,
                                                  generated_groups(generated, options.many))
        report("generated", expected, differences)
        failed |= bool(differences)
        if options.corpus and os.path.isdir(options.corpus) and options.cli:
            corpus = os.path.join(work, "corpus")
            os.makedirs(corpus)
            expected, differences = write_and_compare(options, corpus,
                                                      corpus_groups(options.cli, options.corpus, corpus))
            report("corpus", expected, differences)
            failed |= bool(differences)
        else:
            print("corpus: skipped, no corpus folder at %s" % options.corpus)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
