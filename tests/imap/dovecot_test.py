#!/usr/bin/env python3
"""The IMAP upload against a real Dovecot that this script starts on 127.0.0.1 (its own
configuration, certificates made with openssl, users in a password file, a quota) and stops.

Messages go up with vantrel-test-imap-upload and come back through Python's imaplib: byte for
byte (Dovecot changes two things, named where they are checked: a bare LF comes back as CRLF and
a NUL as 0x80), with the internal date of their Date: header, without flags unless asked, and
$Incomplete on a message cut short. Then: a run stopped and resumed, a connection cut after an
APPEND is sent and before its answer, a lost record; a wrong password, a certificate for another
name, no authority given, a full quota: each a clear error, an honest exit status and never a
message twice. The password must appear in no output and no file the upload leaves.
With --cli and --corpus, the corpus's mailboxes recovered as .eml go up and come back too.
Exits 1 on any failure."""

import argparse
import datetime
import email
import email.utils
import re
import imaplib
import os
import pathlib
import shutil
import ssl
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from imap_servers import CuttingProxy, Dovecot, LOOPBACK  # noqa: E402

PASSWORD = "pw-7Hq2-unmistakable"
SMALL_PASSWORD = "pw-small-9Kz4"
failures = []
outputs = []


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def check(condition, text):
    if not condition:
        fail(text)
    return condition


def message(number, body="body", date="Wed, 14 May 2003 12:30:00 +0200", extra=b"", ending=b"\r\n"):
    head = f"Message-ID: <m{number}@vantrel.test>\r\nSubject: message {number}\r\n".encode()
    if date:
        head = f"Date: {date}\r\n".encode() + head
    return head + extra + b"\r\n" + body.encode() + ending


class Uploads:
    def __init__(self, tool, work, server):
        self.tool = tool
        self.work = pathlib.Path(work)
        self.work.mkdir(parents=True, exist_ok=True)
        self.server = server
        self.state = self.work / "state"
        self.password_file = self.work / "password"
        self.password_file.write_text(PASSWORD + "\n")

    def write(self, name, data):
        path = self.work / "mail" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return str(path)

    def run(self, folder, files, *options, user="alice", port=None, scheme="imaps", password_file=None,
            ca_file=True):
        port = port or (self.server.tls_port if scheme == "imaps" else self.server.port)
        args = [self.tool, "--url", f"{scheme}://{user}@{LOOPBACK}:{port}/{folder}",
                "--password-file", str(password_file or self.password_file), *options, *files]
        if ca_file:
            args[1:1] = ["--ca-file", self.server.ca_file]
        env = dict(os.environ, XDG_STATE_HOME=str(self.state))
        env.pop("VANTREL_IMAP_PASSWORD", None)
        run = subprocess.run(args, capture_output=True, env=env, timeout=120)
        outputs.append(run.stdout + run.stderr)
        lines = [line.split("\t") for line in run.stdout.decode(errors="replace").splitlines()]
        return run.returncode, {line[0]: line[1:] for line in lines if len(line) >= 3}, run.stderr.decode(errors="replace")


def imap(server, user="alice", password=PASSWORD):
    context = ssl.create_default_context(cafile=server.ca_file)
    # The test's own look at the server whose certificate names another host.
    context.check_hostname = server.alt_name.startswith("IP:")
    client = imaplib.IMAP4_SSL(LOOPBACK, server.tls_port, ssl_context=context)
    client.login(user, password)
    return client


def folder_messages(server, folder_utf7, user="alice", password=PASSWORD):
    """{Message-ID: [(bytes, internal date, flags)]} of the folder."""
    client = imap(server, user, password)
    found = {}
    typ, count = client.select('"' + folder_utf7 + '"', readonly=True)
    if typ != "OK":
        client.logout()
        return None
    if count[0] == b"0":
        client.logout()
        return found
    typ, data = client.fetch("1:*", "(BODY.PEEK[] INTERNALDATE FLAGS)")
    for item in data if typ == "OK" else []:
        if not isinstance(item, tuple):
            continue
        meta, body = item
        stamp = re.search(rb'INTERNALDATE "([^"]+)"', meta).group(1).decode()
        date = int(datetime.datetime.strptime(stamp.strip(), "%d-%b-%Y %H:%M:%S %z").timestamp())
        flags = set(flag.decode() for flag in imaplib.ParseFlags(meta))
        ident = email.message_from_bytes(body).get("Message-ID", "")
        found.setdefault(ident.strip(), []).append((body, date, flags))
    client.logout()
    return found


def expected_date(data):
    header = data.split(b"\r\n\r\n")[0].decode(errors="replace")
    for line in header.split("\r\n"):
        if line.lower().startswith("date:"):
            parsed = email.utils.parsedate_tz(line[5:].strip())
            return email.utils.mktime_tz(parsed) if parsed else None
    return None


def last_login(server):
    """How the last login was made, as Dovecot logs it: "..., TLS" or "..., secured"."""
    logins = [line for line in server.log().splitlines() if "imap-login: Info: Login:" in line]
    return logins[-1].rsplit(", session=", 1)[0] if logins else ""


def as_dovecot_returns(data):
    """Dovecot keeps lines as CRLF and gives a NUL back as 0x80."""
    return re.sub(rb"(?<!\r)\n", b"\r\n", data).replace(b"\0", b"\x80")


def exactly_once(server, folder, datas, what, user="alice", password=PASSWORD):
    found = folder_messages(server, folder, user, password)
    if not check(found is not None, f"{what}: the folder {folder} cannot be selected"):
        return {}
    for data in datas:
        ident = email.message_from_bytes(data).get("Message-ID", "").strip()
        copies = found.get(ident, [])
        check(len(copies) == 1, f"{what}: {ident} is on the server {len(copies)} times")
    check(sum(len(v) for v in found.values()) == len(datas),
          f"{what}: {sum(len(v) for v in found.values())} messages in {folder}, {len(datas)} expected")
    return found


def test_round_trip(uploads, server):
    cases = {
        "plain": message(1),
        "bare_lf": message(2).replace(b"\r\n", b"\n"),  # comes back with CRLF
        "nul": message(3, body="a\0b"),  # comes back with 0x80 for the NUL
        "no_date": message(4, date=None),
        "eight_bit": message(5, extra="X-Name: Jos\u00e9\r\n".encode("latin-1")),
        "no_final_newline": message(6, ending=b""),
        "incomplete": message(7, body="cut short"),
        "old_date": message(8, date="Mon, 1 Jan 1990 00:00:00 -0800"),
    }
    files = [uploads.write(f"round/{name}.eml", data) for name, data in cases.items()]
    incomplete = uploads.work / "mail" / "round" / "incomplete.eml"
    code, results, errors = uploads.run("Rescued/Entw\u00fcrfe", files, "--incomplete", str(incomplete))
    check(code == 0, f"round trip: exit {code}: {errors}")
    check(all(r[0] == "uploaded" for r in results.values()), f"round trip: not all uploaded: {results}")
    found = exactly_once(server, "Rescued/Entw&APw-rfe", cases.values(), "round trip")
    for name, data in cases.items():
        ident = email.message_from_bytes(data).get("Message-ID", "").strip()
        if ident not in found or len(found[ident]) != 1:
            continue
        body, date, flags = found[ident][0]
        check(body == as_dovecot_returns(data), f"round trip: {name} came back changed: {body!r}")
        want = expected_date(data)
        if want is not None:
            check(date == want, f"round trip: {name} has internal date {date}, {want} expected")
        want_flags = {"$Incomplete"} if name == "incomplete" else set()
        check(flags - {"\\Recent"} == want_flags, f"round trip: {name} has flags {flags}")
    # STARTTLS, and \Seen asked for.
    seen = [uploads.write("seen/one.eml", message(20))]
    code, _, errors = uploads.run("Seen", seen, "--seen", scheme="imap")
    check(code == 0, f"STARTTLS with --seen: exit {code}: {errors}")
    check(last_login(server).endswith("TLS"), f"imap:// did not log in over TLS: {last_login(server)}")
    got = folder_messages(server, "Seen") or {}
    check([entry[2] - {"\\Recent"} for entry in got.get("<m20@vantrel.test>", [])] == [{"\\Seen"}],
          f"--seen: flags {got}")


def test_resume(uploads, server):
    datas = [message(100 + i, body=f"resume {i}") for i in range(12)]
    files = [uploads.write(f"resume/{i:02}.eml", data) for i, data in enumerate(datas)]
    code, results, _ = uploads.run("Resume", files, "--stop-after", "5", "--batch", "2")
    check(code != 0, "a stopped upload must not say it uploaded everything")
    check(sum(r[0] == "uploaded" for r in results.values()) == 5, f"stopped upload: {results}")
    code, results, errors = uploads.run("Resume", files, "--batch", "2")
    check(code == 0, f"resumed upload: exit {code}: {errors}")
    check(sum(r[0] == "already-there" for r in results.values()) == 5, f"resumed upload: {results}")
    exactly_once(server, "Resume", datas, "stopped and resumed")
    # A lost record: the folder is searched, and nothing goes up twice.
    shutil.rmtree(uploads.state)
    code, results, errors = uploads.run("Resume", files)
    check(code == 0 and all(r[0] == "already-there" for r in results.values()), f"lost record: {code} {results} {errors}")
    exactly_once(server, "Resume", datas, "record lost")


def test_lost_record_without_message_id(uploads, server):
    """Without a Message-ID a lost record is made good by the header and the size: a message with
    the same date and size but another header is not taken for one already there."""
    def twin(letter):
        return (f"Date: Thu, 15 May 2003 08:00:00 +0000\r\nSubject: twin {letter}\r\n\r\n"
                f"same length {letter}\r\n").encode()
    datas = [twin("a"), twin("b")]
    files = [uploads.write(f"twins/{i}.eml", data) for i, data in enumerate(datas)]
    code, results, errors = uploads.run("Twins", files[:1])
    check(code == 0, f"twins, first upload: exit {code}: {errors}")
    shutil.rmtree(uploads.state)
    code, results, errors = uploads.run("Twins", files)
    check(code == 0, f"twins, lost record: exit {code}: {errors}")
    check(sorted(r[0] for r in results.values()) == ["already-there", "uploaded"], f"twins, lost record: {results}")
    found = folder_messages(server, "Twins") or {}
    bodies = sorted(body for copies in found.values() for body, _, _ in copies)
    check(bodies == sorted(datas), f"twins: the folder holds {bodies}")


# The proxy reads the commands to cut at the right one: the connection is plain, on the loopback address.
PLAIN = ("--allow-plaintext",)


def test_cut_connection(uploads, server):
    datas = [message(200 + i, body=f"cut {i}") for i in range(9)]
    files = [uploads.write(f"cut/{i}.eml", data) for i, data in enumerate(datas)]
    for after, batch in ((1, "1"), (3, "1"), (2, "4")):
        folder = f"Cut{after}x{batch}"
        with CuttingProxy(server.port, trigger=b"APPEND", after=after, cuts=1) as proxy:
            code, results, errors = uploads.run(folder, files, "--batch", batch, *PLAIN, port=proxy.port, scheme="imap")
        check(proxy.cut_count == 1, f"cut after APPEND {after}: the proxy cut {proxy.cut_count} times")
        check(code == 0, f"cut after APPEND {after}, batch {batch}: exit {code}: {errors}")
        exactly_once(server, folder, datas, f"cut after APPEND {after}, batch {batch}")
    # Cut every time before the folder is chosen: a bounded number of tries, then a clear error
    # and an honest exit status.
    with CuttingProxy(server.port, trigger=b"SELECT", after=1, cuts=100) as proxy:
        code, _, errors = uploads.run("CutAlways", files, "--retries", "2", *PLAIN, port=proxy.port, scheme="imap")
    check(proxy.cut_count == 3, f"always cut: {proxy.cut_count} connections, 3 expected")
    check(code != 0 and "connection" in errors, f"always cut: exit {code}: {errors}")
    found = folder_messages(server, "CutAlways") or {}
    check(not any(found.values()), f"always cut: messages went up: {found.keys()}")


def test_refusals(uploads, server, other_name_server):
    one = [uploads.write("refuse/one.eml", message(300))]
    wrong = uploads.work / "wrong-password"
    wrong.write_text("not-the-password\n")
    code, _, errors = uploads.run("Refused", one, password_file=wrong)
    check(code != 0 and "AUTHENTICATIONFAILED" in errors, f"wrong password: exit {code}: {errors}")
    code, _, errors = uploads.run("Refused", one, ca_file=False)
    check(code != 0 and "connection failed" in errors and "certificate" in errors.lower(),
          f"no authority given: exit {code}: {errors}")
    uploads_other = Uploads(uploads.tool, uploads.work / "other", other_name_server)
    code, _, errors = uploads_other.run("Refused", one)
    check(code != 0 and ("certificate" in errors.lower() or "name" in errors.lower()),
          f"certificate for another name: exit {code}: {errors}")
    check(folder_messages(server, "Refused") is None, "refused logins still made the folder")
    check(folder_messages(other_name_server, "Refused") is None, "a certificate for another name still went on")
    code, _, errors = uploads.run("Refused", one, "--allow-plaintext", scheme="imap")
    check(code == 0, f"plaintext to the loopback address: exit {code}: {errors}")
    check(not last_login(server).endswith("TLS"), f"--allow-plaintext still used TLS: {last_login(server)}")


def test_quota(uploads, server):
    big = [message(400 + i, body="q" * 30000) for i in range(3)]
    files = [uploads.write(f"quota/{i}.eml", data) for i, data in enumerate(big)]
    small_password = uploads.work / "small-password"
    small_password.write_text(SMALL_PASSWORD + "\n")
    for attempt in range(2):
        code, results, errors = uploads.run("Full", files, user="small", password_file=small_password)
        check(code != 0, f"full quota, run {attempt + 1}: exit 0")
        refused = [r for r in results.values() if r[0] == "refused"]
        check(len(refused) == 2 and all("OVERQUOTA" in r[2] or "uota" in r[2] for r in refused),
              f"full quota, run {attempt + 1}: {results} {errors}")
    found = folder_messages(server, "Full", "small", SMALL_PASSWORD) or {}
    check(sorted(len(v) for v in found.values()) == [1], f"full quota: on the server {found.keys()}")


def test_corpus(uploads, server, cli, corpus):
    boxes = sorted(pathlib.Path(corpus).glob("*.dbx")) if corpus and os.path.isdir(corpus) else []
    if not cli or not boxes:
        print("corpus: skipped (no vantrel-cli or no corpus folder)")
        return
    for box in boxes:
        out = uploads.work / "corpus" / box.stem
        subprocess.run([cli, "-q", "-o", str(out), str(box)], check=False, capture_output=True)
        emls = sorted(out.glob("mail_*.eml"), key=lambda p: int(p.stem.split("_")[1]))
        datas = [p.read_bytes() for p in emls]
        code, _, errors = uploads.run(f"Corpus/{box.stem}", [str(p) for p in emls], "--mailbox", str(box))
        check(code == 0, f"corpus {box.name}: exit {code}: {errors}")
        client = imap(server)
        client.select(f'"Corpus/{box.stem}"', readonly=True)
        typ, data = client.fetch("1:*", "(BODY.PEEK[])") if datas else ("OK", [])
        got = [item[1] for item in data if isinstance(item, tuple)]
        client.logout()
        check(len(got) == len(datas), f"corpus {box.name}: {len(got)} of {len(datas)} messages on the server")
        for i, (sent, back) in enumerate(zip(datas, got)):
            check(back == as_dovecot_returns(sent), f"corpus {box.name}: message {i + 1} came back changed")
        print(f"corpus {box.name}: {len(datas)} messages up and back")


def test_no_password_left(uploads):
    for text in outputs:
        check(PASSWORD.encode() not in text and SMALL_PASSWORD.encode() not in text, "a password in the output")
    for path in uploads.work.rglob("*"):
        if path.is_file() and path.name not in ("password", "small-password"):
            data = path.read_bytes()
            check(PASSWORD.encode() not in data and SMALL_PASSWORD.encode() not in data, f"a password in {path}")
    records = list(uploads.state.rglob("*.json"))
    check(len(records) > 0, "no upload record was written")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--cli")
    parser.add_argument("--corpus")
    args = parser.parse_args()
    users = {"alice": (PASSWORD, None), "small": (SMALL_PASSWORD, 40)}
    work = tempfile.mkdtemp(prefix="vantrel-imap-test-")
    try:
        with Dovecot(users) as server, Dovecot(users, alt_name="DNS:imap.other.example") as other:
            uploads = Uploads(args.tool, work, server)
            for test in (lambda: test_round_trip(uploads, server), lambda: test_resume(uploads, server),
                         lambda: test_lost_record_without_message_id(uploads, server),
                         lambda: test_cut_connection(uploads, server),
                         lambda: test_refusals(uploads, server, other), lambda: test_quota(uploads, server),
                         lambda: test_corpus(uploads, server, args.cli, args.corpus)):
                test()
            test_no_password_left(uploads)
            if failures:
                print(server.log()[-4000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
