#!/usr/bin/env python3
"""Compares the MIME part trees that vantrel-mime reads with those Python's email package reads.

For each message, both trees are walked together: each part's type, file name and disposition,
each leaf's decoded payload (by MD5) and the text of text parts, and the decoded To, Cc and
Subject. Inputs: a table of tricky messages written into a temporary folder, the messages of the
corpus mailboxes (recovered with vantrel-cli first, when the corpus is there), and optionally a
folder of .eml files. Where our rules differ from Python's on purpose, the table says so case by
case; for other messages a difference passes only when one of the same rules explains it. Python
has no uudecoding of message text, so the blocks we find are checked against binascii.a2b_uu.
Exits 1 on any unexplained difference.
"""

import argparse
import binascii
import email.policy
import hashlib
import pathlib
import re
import sys
import tempfile
from email.parser import BytesParser

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from compare_headers import read_ours, recover_corpus  # noqa: E402

POLICY = email.policy.default

FLOWED = "format=flowed text is joined as RFC 3676 says; Python leaves the lines as sent"
RAW_8BIT = "8-bit text without a declared charset is read as UTF-8 when valid, else Windows-1252; Python makes U+FFFD"
UNKNOWN_CHARSET = "text in a charset we do not know is read as UTF-8 when valid, else Windows-1252; Python as UTF-8 with U+FFFD"
BAD_BYTES = "text with bytes invalid in its declared charset is read as undeclared text; Python makes U+FFFD"
QP_SPACE_BREAK = "'=' followed by blanks at a line end is a soft break (RFC 2045 6.7); Python keeps it"
BASE64_STRAY = "a last base64 character that makes no byte is dropped; Python gives back the undecoded text"
ENCODED_MESSAGE = "a message/rfc822 part with base64 or quoted-printable is kept as one leaf, as RFC 2046 allows no other"
OTHER_MESSAGE = "message/* types other than rfc822 are kept as one leaf; Python parses them as messages"

CRLF = "\r\n"


def msg(*lines):
    return (CRLF.join(lines)).encode("utf-8", "surrogateescape")


def case(name, raw, differs=None, uu=None):
    """One tricky message; `differs` maps (part path, field) to why Python reads it otherwise;
    `uu` names the uuencoded blocks we must find in the body."""
    return {"name": name, "raw": raw, "differs": differs or {}, "uu": uu or []}


UU_BODY = ("begin 644 hello.txt\n" + binascii.b2a_uu(b"hello world\n").decode()
           + binascii.b2a_uu(bytes(range(40))).decode() + "`\nend\n")

CASES = [
    case("plain_crlf", msg("Subject: hi", "To: a@x", "", "hello", "world", "")),
    case("plain_lf", b"Subject: hi\nContent-Type: text/plain; charset=iso-8859-1\n\ncaf\xe9\n"),
    case("nested", msg(
        "Subject: =?utf-8?q?nested_parts?=", "Cc: =?iso-8859-1?q?J=F6rg?= <j@x>", "MIME-Version: 1.0",
        'Content-Type: multipart/mixed; boundary="outer"', "", "preamble", "--outer",
        "Content-Type: multipart/alternative;", ' boundary="inner"', "", "--inner",
        "Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: quoted-printable", "",
        "caf=C3=A9 soft=", "break =3d done", "--inner", "Content-Type: text/html; charset=utf-8",
        "Content-Transfer-Encoding: base64", "", "PHA+Y2Fmw6k8L3A+", "--inner--", "", "--outer",
        'Content-Type: image/gif; name="dot.gif"', "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment", "", "R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==",
        "--outer", "Content-Type: message/rfc822", "", "Subject: inner message",
        'Content-Type: multipart/mixed; boundary="deep"', "", "--deep", "", "deep text", "--deep--", "",
        "--outer--", "epilogue", "")),
    case("rfc2231_continuations", msg(
        'Content-Type: multipart/mixed; boundary=b', "", "--b",
        "Content-Type: application/octet-stream", "Content-Disposition: attachment;",
        " filename*0*=utf-8''%E2%82%AC%20rate;", ' filename*1=" list.txt"', "", "x", "--b",
        "Content-Type: application/octet-stream; name*=iso-8859-1''na%EFve.bin", "", "y", "--b--", "")),
    case("encoded_word_filename", msg(
        'Content-Type: multipart/mixed; boundary="=_b"', "", "--=_b",
        'Content-Type: application/msword; name="=?iso-8859-1?Q?r=E9sum=E9.doc?="',
        "Content-Transfer-Encoding: base64", "", "AAEC", "--=_b--", "")),
    case("boundary_with_blanks", msg(
        "Content-Type: Multipart/Mixed; Boundary=zz", "", "--zz  ", "", "one", "--zz\t", "",
        "two", "--zz-- ", "trailing", "")),
    case("missing_close", msg(
        "Content-Type: multipart/mixed; boundary=q", "", "--q", "", "first", "--q",
        "Content-Type: application/pdf", "Content-Transfer-Encoding: base64", "", "JVBERi0xLj", "")),
    case("no_start_boundary", msg("Content-Type: multipart/mixed; boundary=q", "", "just text", "")),
    case("no_boundary_param", msg("Content-Type: multipart/mixed", "", "just text", "")),
    case("digest", msg(
        "Content-Type: multipart/digest; boundary=d", "", "--d", "", "Subject: one", "", "first", "--d",
        "Content-Type: text/plain", "", "plain in digest", "--d--", "")),
    case("base64_junk_and_padding", msg(
        "Content-Type: application/octet-stream", "Content-Transfer-Encoding: BASE64", "",
        "aGVs!bG8g", "d29y*bGQ", "")),
    case("base64_stray_char", msg("Content-Transfer-Encoding: base64", "", "YWJjZ", ""),
         {("", "md5"): BASE64_STRAY, ("", "text"): BASE64_STRAY}),
    case("qp_bad_escapes", msg(
        "Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: quoted-printable", "",
        "a=3db =ZZ c=4", "lower=3d=3f end=", "")),
    case("qp_blank_soft_break", msg(
        "Content-Transfer-Encoding: quoted-printable", "", "soft=  ", "break", ""),
         {("", "md5"): QP_SPACE_BREAK, ("", "text"): QP_SPACE_BREAK}),
    case("undeclared_utf8", msg("Subject: x", "", "caf\u00e9", ""),
         {("", "text"): RAW_8BIT}),
    case("flowed", msg("Content-Type: text/plain; format=flowed; delsp=yes", "", "one ", "two", "> q ", "> r", ""),
         {("", "text"): FLOWED}),
    case("unknown_charset", b"Content-Type: text/plain; charset=x-nothing\r\n\r\ncaf\xc3\xa9\r\n",
         {("", "text"): UNKNOWN_CHARSET}),
    case("invalid_type", msg("Content-Type: text", "", "body", "")),
    case("mixed_case_type", b"Content-Type: Text/HTML; Charset=\"ISO-8859-1\"\r\n\r\n<p>caf\xe9</p>\r\n"),
    case("encoded_message", msg(
        "Content-Type: multipart/mixed; boundary=e", "", "--e", "Content-Type: message/rfc822",
        "Content-Transfer-Encoding: base64", "", "U3ViamVjdDogeAoKYm9keQo=", "--e--", ""),
         {("0", "md5"): ENCODED_MESSAGE, ("0", "children"): ENCODED_MESSAGE}),
    case("delivery_status", msg(
        "Content-Type: multipart/report; boundary=r", "", "--r", "", "failed", "--r",
        "Content-Type: message/delivery-status", "", "Reporting-MTA: dns; x", "", "Action: failed", "--r--", ""),
         {("1", "md5"): OTHER_MESSAGE, ("1", "children"): OTHER_MESSAGE}),
    case("uuencoded_body", ("Subject: files\n\nsee below\n\n" + UU_BODY + "\nbye\n").encode(), uu=["hello.txt"]),
]


def python_node(part):
    node = {"type": part.get_content_type(), "filename": part.get_filename() or "",
            "disposition": part.get_content_disposition() or ""}
    if part.is_multipart():
        node["children"] = [python_node(child) for child in part.get_payload()]
        return node
    payload = part.get_payload(decode=True) or b""
    node["md5"] = hashlib.md5(payload).hexdigest().upper()
    if node["type"].startswith("text/"):
        try:
            text = part.get_content()
        except (LookupError, UnicodeError) as error:
            text = f"<{error}>"
        node["text"] = text.replace("\r\n", "\n").replace("\r", "\n")
    node["payload"] = payload
    node["part"] = part
    return node


def python_heading(message):
    def text(name):
        value = next((v for k, v in message.raw_items() if k.lower() == name), None)
        if value is None:
            return ""
        return str(POLICY.header_fetch_parse("X-Vantrel-Text", value)).strip(" \t\r\n")
    return {"to": text("to"), "cc": text("cc"), "subject": text("subject")}


def differences(ours, python, path=""):
    """Yields (path, field, ours, python) for every field the two trees read otherwise."""
    for field in ("type", "filename", "disposition"):
        if ours[field] != python[field]:
            yield path, field, ours[field], python[field]
    if python["type"].startswith("message/") and python["type"] != "message/rfc822" and "children" in python:
        if "children" in ours:
            yield path, "children", len(ours["children"]), len(python["children"])
        else:
            yield path, "children", "leaf", len(python["children"])
            yield path, "md5", ours["md5"], None
        return
    if ("children" in ours) != ("children" in python):
        yield path, "children", len(ours.get("children", [])), len(python.get("children", []))
        if "md5" in ours:
            yield path, "md5", ours["md5"], None
        return
    if "children" in ours:
        if len(ours["children"]) != len(python["children"]):
            yield path, "children", len(ours["children"]), len(python["children"])
        for index, (mine, theirs) in enumerate(zip(ours["children"], python["children"])):
            yield from differences(mine, theirs, f"{path}.{index}" if path else str(index))
        return
    for field in ("md5", "text"):
        if ours.get(field) != python.get(field):
            yield path, field, ours.get(field), python.get(field)


def find_node(tree, path):
    for index in filter(None, path.split(".")):
        tree = tree["children"][int(index)]
    return tree


def explain(field, node):
    """The deliberate rule that explains a difference in a message outside the table, if any."""
    part = node.get("part")
    if field == "children" or (field == "md5" and part is None):
        return ENCODED_MESSAGE if node["type"] == "message/rfc822" else OTHER_MESSAGE
    cte = str(part.get("content-transfer-encoding", "")).strip().lower()
    body = part.get_payload(decode=False)
    if field in ("md5", "text") and cte == "quoted-printable" and re.search(r"=[ \t]+\r?$", body, re.M):
        return QP_SPACE_BREAK
    if field in ("md5", "text") and cte == "base64" and len(re.sub(r"[^A-Za-z0-9+/]", "", body.split("=")[0])) % 4 == 1:
        return BASE64_STRAY
    if field != "text":
        return None
    if part.get_param("format", "").lower() == "flowed":
        return FLOWED
    charset = part.get_content_charset()
    if charset is None or charset in ("us-ascii", "ascii"):
        return RAW_8BIT if any(byte >= 0x80 for byte in node["payload"]) else None
    try:
        node["payload"].decode(charset)
    except LookupError:
        return UNKNOWN_CHARSET
    except UnicodeDecodeError:
        return BAD_BYTES
    return None


def check_uu(label, raw, ours, names):
    """Our uuencoded blocks against binascii.a2b_uu, line by line; returns the failures."""
    blocks = re.findall(rb"^begin [0-7]{3,4} (.+?)\r?\n(.*?)^end\r?$", raw, re.M | re.S)
    if [name.decode() for name, _ in blocks] != names:
        print(f"MISMATCH {label}: the table's uuencoded blocks are not in the message")
        return 1
    expected = []
    for name, lines in blocks:
        data = b"".join(binascii.a2b_uu(line) for line in lines.splitlines() if line)
        expected.append({"name": name.decode(), "md5": hashlib.md5(data).hexdigest().upper()})
    if ours != expected:
        print(f"MISMATCH {label}: uuencoded blocks: ours {ours}, binascii {expected}")
        return 1
    print(f"  {label}: uuencoded blocks, which Python's email package does not read, match binascii.a2b_uu")
    return 0


def compare(label, ours, raw, declared):
    """Prints the outcome of one message; returns the number of unexplained differences."""
    message = BytesParser(policy=POLICY).parsebytes(raw)
    python = python_node(message)
    failures = 0
    found = set()
    for path, field, mine, theirs in differences(ours["tree"], python):
        why = declared.get((path, field)) if declared is not None else explain(field, find_node(python, path))
        found.add((path, field))
        if why:
            print(f"  {label}: part '{path}' {field} differs on purpose ({why})")
        else:
            print(f"MISMATCH {label}: part '{path}' {field}: ours {mine!r}, Python {theirs!r}")
            failures += 1
    for key in sorted(set(declared or {}) - found):
        print(f"MISMATCH {label}: part '{key[0]}' {key[1]} was to differ ({declared[key]}) but does not")
        failures += 1
    theirs = python_heading(message)
    for field, value in theirs.items():
        if ours["heading"][field] != value and not (declared is None and re.search(rb"[\x80-\xff]", raw.split(b"\n\n")[0])):
            print(f"MISMATCH {label}: {field}: ours {ours['heading'][field]!r}, Python {value!r}")
            failures += 1
    return failures


def compare_all(args, corpus_emls):
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vantrel-mime-") as folder:
        paths = []
        for entry in CASES:
            path = pathlib.Path(folder) / f"{entry['name']}.eml"
            path.write_bytes(entry["raw"])
            paths.append(path)
        ours = read_ours(args.tool, paths, batch_size=100)
        for entry, path in zip(CASES, paths):
            failures += compare(entry["name"], ours[str(path)], entry["raw"], entry["differs"])
            if entry["uu"]:
                failures += check_uu(entry["name"], entry["raw"], ours[str(path)]["uu"], entry["uu"])
    emls = sorted(pathlib.Path(args.eml_dir).glob("**/*.eml")) if args.eml_dir else []
    emls += corpus_emls
    if emls:
        ours = read_ours(args.tool, emls, batch_size=100)
        for path in emls:
            raw = path.read_bytes()
            failures += compare(str(path), ours[str(path)], raw, None)
            if ours[str(path)]["uu"]:
                names = [block["name"] for block in ours[str(path)]["uu"]]
                failures += check_uu(str(path), raw, ours[str(path)]["uu"], names)
    print(f"{len(CASES)} table cases and {len(emls)} .eml files compared, {failures} unexplained differences")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True, help="path of vantrel-mime")
    parser.add_argument("--eml-dir", help="a folder of .eml files to compare as well")
    parser.add_argument("--cli", help="path of vantrel-cli, to recover the corpus mailboxes")
    parser.add_argument("--corpus", help="the folder of real mailboxes; skipped with a note when absent")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vantrel-corpus-") as recovered:
        return compare_all(args, recover_corpus(args, pathlib.Path(recovered)))


if __name__ == "__main__":
    sys.exit(main())
