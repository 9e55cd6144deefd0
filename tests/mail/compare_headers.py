#!/usr/bin/env python3
"""Compares the header fields that vantrel-headers reads with those Python's email package reads.

Inputs: a table of tricky headers written into a temporary folder, the messages of the corpus
mailboxes (recovered with vantrel-cli into a temporary folder first, when the corpus is there),
and optionally a folder of .eml files. Where our rules differ from Python's on purpose, the table says so case by case and
gives our value; any other difference fails. For the .eml folder, a difference passes only when
one of the same deliberate rules explains it. Exits 1 on any unexplained difference.
"""

import argparse
import datetime
import email.policy
import email.utils
import json
import pathlib
import re
import subprocess
import sys
import tempfile
from email.parser import BytesParser

POLICY = email.policy.default
FIELDS = ("date", "from", "from_address", "subject", "message_id")

RAW_8BIT = "raw 8-bit bytes that are not UTF-8 are read as Windows-1252"
UNKNOWN_CHARSET = "an encoded word in a charset we do not know is left as it stands"
BAD_WORD = "an encoded word whose bytes are not valid in its charset is left as it stands"
ALIAS = "a charset alias mail clients wrote, which Python does not know"
TWO_DIGIT_YEAR = "two-digit years 50-99 are 19xx (RFC 5322), Python makes 50-68 20xx"
THREE_DIGIT_YEAR = "three-digit years get 1900 added (RFC 5322), Python keeps them"
ASCTIME = "a date in asctime order is not an RFC 5322 date, so we refuse it"
SPACED_ADDRESS = "an address with a space cannot stand in an mbox From line"

DATE = "Date: Wed, 14 May 2003 12:30:00 +0000\r\n"
MAY14 = 1052915400


def case(name, raw, differs=None):
    """One tricky header; `differs` maps a field to (our value, why Python reads it otherwise)."""
    return {"name": name, "raw": raw, "differs": differs or {}}


def date_case(name, date, differs=None):
    return case(name, b"Date: " + date + b"\r\nSubject: date\r\n\r\n", differs)


CASES = [
    case("all_fields_crlf", (DATE + "From: Ann <ann@example.org>\r\nSubject: Hi\r\n"
                             "Message-ID: <1@example.org>\r\n\r\nbody\r\n").encode()),
    case("lf_and_odd_case", b"SUBJECT: Hi\nmessage-id:<2@x>\nfrom:ann@x\n\nbody\n"),
    case("folded_subject", b"Subject: one\r\n\ttwo\r\n  three  \r\n\r\n"),
    case("first_occurrence", b"Subject: first\nSubject: second\nFrom: a@x\nFrom: b@x\n\n"),
    case("whitespace_line_continues", b"Subject: x\n \nFrom: a@x\n\n"),
    case("envelope_line_skipped", b"From ann@x Wed May 14 12:30:00 2003\nSubject: x\n\n"),
    case("space_before_colon_ends_header", b"From: a@x\nSubject : x\nMessage-ID: <3@x>\n\n"),
    case("non_field_line_ends_header", b"Subject: x\r\nnot a field\r\nFrom: a@x\r\n\r\n"),
    case("no_header", b"\r\nSubject: body\r\n"),
    case("binary", b"\x00\xff\x01:\n\x80\x81"),
    case("message_id_spaces", b"Message-ID:   <a@b>  \n\n"),
    case("adjacent_words_join", b"Subject: =?utf-8?B?w6k=?= \r\n =?utf-8?Q?t=C3=A9?= end\r\n\r\n"),
    case("text_between_words", b"Subject: =?utf-8?q?a?= and =?utf-8?q?b?=\n\n"),
    case("q_underscore", b"Subject: =?UTF-8?Q?a_b=5F?=\n\n"),
    case("latin1_word", b"Subject: =?iso-8859-1?q?caf=E9?=\n\n"),
    case("language_suffix", b"Subject: =?utf-8*en?q?hi?=\n\n"),
    case("word_without_spaces", b"Subject: Re:=?utf-8?q?x?=!\n\n"),
    case("shift_jis", b"Subject: =?shift_jis?B?gqA=?=\n\n"),
    case("iso_2022_jp", b"Subject: =?ISO-2022-JP?B?GyRCJCIbKEI=?=\n\n"),
    case("koi8_r", b"Subject: =?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=\n\n"),
    case("windows_1251", b"Subject: =?windows-1251?B?z/Do4uXy?=\n\n"),
    case("iso_8859_2", b"Subject: =?ISO-8859-2?Q?=B1=E6?=\n\n"),
    case("big5", b"Subject: =?big5?B?pECkRw==?=\n\n"),
    case("gb2312", b"Subject: =?gb2312?B?xOO6ww==?=\n\n"),
    case("ks_c_5601", b"Subject: =?ks_c_5601-1987?B?sKHBpA==?=\n\n"),
    case("euc_jp", b"Subject: =?euc-jp?B?pKKkpA==?=\n\n"),
    case("x_sjis_alias", b"Subject: =?x-sjis?B?gqA=?=\n\n", {"subject": ("\u3042", ALIAS)}),
    case("unknown_charset", b"Subject: =?x-unknown?q?abc?= tail\n\n",
         {"subject": ("=?x-unknown?q?abc?= tail", UNKNOWN_CHARSET)}),
    case("invalid_bytes_in_word", b"Subject: =?utf-8?q?=FF?=\n\n", {"subject": ("=?utf-8?q?=FF?=", BAD_WORD)}),
    case("raw_utf8", "Subject: café\nFrom: Jörg <j@x>\n\n".encode()),
    case("raw_windows_1252", b"Subject: caf\xe9 \x93ok\x94\n\n",
         {"subject": ("caf\u00e9 \u201cok\u201d", RAW_8BIT)}),
    case("encoded_display_name", b"From: =?iso-8859-1?Q?J=F6rg?= <j@x>\n\n"),
    case("encoded_comma_in_name", b"From: =?utf-8?q?Smith=2C_John?= <j@x>\n\n"),
    case("quoted_display_name", b'From: "Smith, John" <j@x>\n\n'),
    case("address_with_comment", b"From: ann@x (Ann (the first))\n\n"),
    case("two_addresses", b"From: A <a@x>, B <b@y>\n\n"),
    case("group_without_address", b"From: undisclosed-recipients:;\n\n"),
    case("quoted_local_part", b'From: "john smith"@x\n\n', {"from_address": ("", SPACED_ADDRESS)}),
    date_case("date_full", b"Wed, 14 May 2003 12:30:00 +0000"),
    date_case("date_no_weekday_no_seconds", b"14 May 2003 14:30 +0200"),
    date_case("date_two_digit_year", b"14 May 03 12:30:00 +0000"),
    date_case("date_two_digit_year_99", b"14 May 99 12:30:00 +0000"),
    date_case("date_named_zone", b"14 May 2003 07:30:00 EST"),
    date_case("date_pdt", b"14 May 2003 05:30:00 PDT"),
    date_case("date_military_zone", b"14 May 2003 12:30:00 A"),
    date_case("date_no_zone", b"Wed, 14 May 2003 12:30:00"),
    date_case("date_nested_comment", b"Wed, 14 May 2003 14:30:00 +0200 (CEST (summer))"),
    date_case("date_zone_name_after_number", b"Wed, 14 May 2003 14:30:00 +0200 CEST"),
    date_case("date_extra_spaces", b"  Wed,   14  May   2003   12:30:00   +0000  "),
    date_case("date_upper_case", b"WED, 14 MAY 2003 12:30:00 +0000"),
    date_case("date_folded", b"Wed, 14 May 2003\r\n 12:30:00 +0000"),
    date_case("date_day_32", b"32 May 2003 12:30:00 +0000"),
    date_case("date_april_31", b"31 Apr 2003 12:30:00 +0000"),
    date_case("date_hour_24", b"14 May 2003 24:00:00 +0000"),
    date_case("date_no_time", b"14 May 2003"),
    date_case("date_words", b"soon"),
    date_case("date_two_digit_year_55", b"14 May 55 12:30:00 +0000", {"date": (-461849400, TWO_DIGIT_YEAR)}),
    date_case("date_three_digit_year", b"14 May 103 12:30:00 +0000", {"date": (MAY14, THREE_DIGIT_YEAR)}),
    date_case("date_asctime_order", b"Wed May 14 12:30:00 2003", {"date": (None, ASCTIME)}),
]


def first_raw_values(raw):
    message = BytesParser(policy=POLICY).parsebytes(raw, headersonly=True)
    values = {}
    for name, value in message.raw_items():
        values.setdefault(name.lower(), value)
    return values


def python_date(value):
    try:
        moment = email.utils.parsedate_to_datetime(value)
    except (TypeError, ValueError, IndexError, OverflowError):
        return None
    if moment is None:
        return None
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=datetime.timezone.utc)
    return int(moment.timestamp())


def python_fields(raw):
    """The fields as Python reads them; From is read twice: as text, and for its first address."""
    values = first_raw_values(raw)

    def text(name, as_name):
        if name not in values:
            return ""
        return str(POLICY.header_fetch_parse(as_name, values[name])).strip(" \t\r\n")

    address = ""
    if "from" in values:
        addresses = POLICY.header_fetch_parse("From", values["from"]).addresses
        if addresses:
            first = addresses[0]
            address = f"{first.username}@{first.domain}" if first.domain else first.username
    date = python_date(re.sub(r"\r?\n", "", values["date"])) if "date" in values else None
    return {"date": date, "from": text("from", "X-Vantrel-Text"), "from_address": address,
            "subject": text("subject", "Subject"), "message_id": text("message-id", "Message-ID")}


def read_ours(tool, paths, batch_size=200):
    """What our tool prints for each file, one JSON object a line, by the file's path."""
    ours = {}
    for start in range(0, len(paths), batch_size):
        batch = [str(path) for path in paths[start:start + batch_size]]
        run = subprocess.run([tool, *batch], capture_output=True, check=False)
        if run.returncode != 0:
            sys.exit(f"{pathlib.Path(tool).name} failed ({run.returncode}): {run.stderr.decode(errors='replace')}")
        for line in run.stdout.decode("utf-8").splitlines():
            fields = json.loads(line)
            ours[fields["file"]] = fields
    return ours


def explain(field, raw_value):
    """The deliberate rule that explains a difference in a file outside the table, if any."""
    if raw_value is None:
        return None
    raw = raw_value.encode("ascii", "surrogateescape")
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        return RAW_8BIT
    if field in ("subject", "from", "from_address"):
        for charset in re.findall(r"=\?([^?*]+)(?:\*[^?]*)?\?[bBqQ]\?[^?\s]*\?=", raw_value):
            try:
                "".encode(charset)
            except LookupError:
                return f"{UNKNOWN_CHARSET}, or {ALIAS}"
        if "=?" in raw_value:
            return BAD_WORD
    if field == "from_address" and '"' in raw_value:
        return SPACED_ADDRESS
    if field == "date":
        if re.search(r"\b\d{1,2}\s+[A-Za-z]+\.?\s+(5\d|6[0-8]|\d{3})\s", raw_value):
            return f"{TWO_DIGIT_YEAR}, or {THREE_DIGIT_YEAR}"
        if re.match(r"\s*([A-Za-z]+,?\s+)?[A-Za-z]{3}\s+\d", raw_value):
            return ASCTIME
    return None


def compare(label, ours, theirs, differs, raw_values):
    """Prints the outcome of one file; returns False on a difference that no rule allows."""
    good = True
    for field in FIELDS:
        mine, python = ours[field], theirs[field]
        if field in differs:
            expected, why = differs[field]
            if mine == expected and python != mine:
                print(f"  {label}: {field} differs on purpose ({why}): ours {mine!r}, Python {python!r}")
            else:
                print(f"MISMATCH {label}: {field}: expected ours {expected!r} and Python otherwise; "
                      f"ours {mine!r}, Python {python!r}")
                good = False
        elif mine != python:
            raw_key = {"from_address": "from", "message_id": "message-id"}.get(field, field)
            why = explain(field, raw_values.get(raw_key)) if raw_values is not None else None
            if why:
                print(f"  {label}: {field} differs on purpose ({why}): ours {mine!r}, Python {python!r}")
            else:
                print(f"MISMATCH {label}: {field}: ours {mine!r}, Python {python!r}")
                good = False
    return good


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True, help="path of vantrel-headers")
    parser.add_argument("--eml-dir", help="a folder of .eml files to compare as well")
    parser.add_argument("--cli", help="path of vantrel-cli, to recover the corpus mailboxes")
    parser.add_argument("--corpus", help="the folder of real mailboxes; skipped with a note when absent")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vantrel-corpus-") as recovered:
        return compare_all(args, recover_corpus(args, pathlib.Path(recovered)))


def recover_corpus(args, folder):
    """The .eml files of every corpus mailbox, recovered into `folder`."""
    if not args.corpus or not args.cli:
        return []
    corpus = pathlib.Path(args.corpus)
    if not corpus.is_dir():
        print(f"corpus folder {corpus} is absent: its messages are not compared")
        return []
    for box in sorted(corpus.glob("*.dbx")):
        run = subprocess.run([args.cli, "-q", "--no-times", "-o", str(folder / box.stem), str(box)],
                             capture_output=True, check=False)
        if run.returncode != 0:
            sys.exit(f"vantrel-cli failed on {box} ({run.returncode}): {run.stderr.decode(errors='replace')}")
    return sorted(folder.glob("**/*.eml"))


def compare_all(args, corpus_emls):
    failures = 0
    with tempfile.TemporaryDirectory(prefix="vantrel-headers-") as folder:
        paths = []
        for entry in CASES:
            path = pathlib.Path(folder) / f"{entry['name']}.eml"
            path.write_bytes(entry["raw"])
            paths.append(path)
        ours = read_ours(args.tool, paths)
        for entry, path in zip(CASES, paths):
            good = compare(entry["name"], ours[str(path)], python_fields(entry["raw"]), entry["differs"], None)
            failures += 0 if good else 1
    emls = sorted(pathlib.Path(args.eml_dir).glob("**/*.eml")) if args.eml_dir else []
    emls += corpus_emls
    if emls:
        ours = read_ours(args.tool, emls)
        for path in emls:
            raw = path.read_bytes()
            good = compare(str(path), ours[str(path)], python_fields(raw), {}, first_raw_values(raw))
            failures += 0 if good else 1
    print(f"{len(CASES)} table cases and {len(emls)} .eml files compared, {failures} with unexplained differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
