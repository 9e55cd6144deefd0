#!/usr/bin/env python3
"""vantrel-cli --imap against a Dovecot that this script starts on 127.0.0.1 and stops.

Each mailbox is first recovered as .eml files; the upload of the same mailbox must come back
through Python's imaplib with the same bytes (Dovecot keeps lines as CRLF, named where checked),
the internal date of each Date: header, $Incomplete on each message the .eml run calls incomplete,
and none of them with --imap-skip-incomplete. Then: a store with accented folder names, one
server folder each in modified UTF-7; a run stopped with Ctrl-C while the server holds its
answer, resumed by running it again, every message once; a wrong password and a full quota, each
a clear error and exit 1; the password asked for on a terminal (a pty) without echo; the
password in no output, no --json document and no file left behind. With --corpus, the corpus's
mailboxes too (skipped, saying so, when the folder is missing). Exits 1 on any failure."""

import argparse
import base64
import datetime
import email.utils
import imaplib
import json
import os
import pathlib
import pty
import re
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from imap_servers import Dovecot, LOOPBACK  # noqa: E402
from scripted_server import ScriptedServer  # noqa: E402

PASSWORD = "pw-cli-5Rt8-unmistakable"
TOKEN = "ya29.cli-token-Pw27-unmistakable"
SMALL_PASSWORD = "pw-cli-small-3Wq1"
failures = []
outputs = []


def fail(text):
    failures.append(text)
    print("FAIL " + text, flush=True)


def check(condition, text):
    if not condition:
        fail(text)
    return condition


class Cli:
    """vantrel-cli with the test's state folder and password file."""

    def __init__(self, cli, mkdbx, work, server):
        self.cli = cli
        self.mkdbx = mkdbx
        self.work = pathlib.Path(work)
        self.server = server
        self.state = self.work / "state"
        self.password_file = self.work / "password"
        self.password_file.write_text(PASSWORD + "\n")

    def env(self, **extra):
        env = dict(os.environ, XDG_STATE_HOME=str(self.state))
        env.pop("VANTREL_IMAP_PASSWORD", None)
        return dict(env, **extra)

    def url(self, folder, user="alice", scheme="imaps", port=None):
        port = port or (self.server.tls_port if scheme == "imaps" else self.server.port)
        return f"{scheme}://{user}@{LOOPBACK}:{port}/{folder}"

    def upload(self, folder, *inputs, user="alice", password_file=None, scheme="imaps", port=None, extra=()):
        args = [self.cli, "--no-progress", "--imap", self.url(folder, user, scheme, port), "--ca-file",
                self.server.ca_file, "--password-file", str(password_file or self.password_file), *extra,
                *map(str, inputs)]
        return self.run(args)

    def run(self, args, env=None):
        run = subprocess.run(args, capture_output=True, env=env or self.env(), stdin=subprocess.DEVNULL, timeout=300)
        outputs.append(run.stdout + run.stderr)
        return run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")

    def generate(self, path, size_mib=1, seed=1, damage="0"):
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([self.mkdbx, "--size-mib", str(size_mib), "--seed", str(seed), "--damage", damage, str(path)],
                       check=True, capture_output=True)
        return path

    def recover(self, box, out):
        """The .eml run of box: its files in order and the names it calls incomplete."""
        code, stdout, errors = self.run([self.cli, "-q", "--json", "-o", str(out), str(box)])
        check(code == 0, f".eml run of {box.name}: exit {code}: {errors}")
        incomplete = set(json.loads(stdout)["mailboxes"][0].get("incomplete", []))
        files = sorted(out.glob("mail_*.eml"), key=lambda p: int(p.stem.split("_")[1]))
        return [(p.name, p.read_bytes()) for p in files], incomplete


def imap(server, user="alice", password=PASSWORD):
    client = imaplib.IMAP4_SSL(LOOPBACK, server.tls_port, ssl_context=ssl.create_default_context(cafile=server.ca_file))
    client.login(user, password)
    return client


def fetch_all(server, folder_utf7, user="alice", password=PASSWORD):
    """[(bytes, internal date, flags)] of the folder in the order of its UIDs; None when it is missing."""
    client = imap(server, user, password)
    try:
        typ, count = client.select('"' + folder_utf7 + '"', readonly=True)
        if typ != "OK":
            return None
        if count[0] == b"0":
            return []
        typ, data = client.uid("FETCH", "1:*", "(BODY.PEEK[] INTERNALDATE FLAGS)")
        found = []
        for item in data if typ == "OK" else []:
            if isinstance(item, tuple):
                meta, body = item
                stamp = re.search(rb'INTERNALDATE "([^"]+)"', meta).group(1).decode()
                date = int(datetime.datetime.strptime(stamp.strip(), "%d-%b-%Y %H:%M:%S %z").timestamp())
                flags = set(flag.decode() for flag in imaplib.ParseFlags(meta)) - {"\\Recent"}
                found.append((body, date, flags))
        return found
    finally:
        client.logout()


def as_dovecot_returns(data):
    """Dovecot keeps lines as CRLF, gives a NUL back as 0x80 and drops a CR that ends the message
    without its LF (some generated messages end so)."""
    data = re.sub(rb"(?<!\r)\n", b"\r\n", data).replace(b"\0", b"\x80")
    return data[:-1] if data.endswith(b"\r") else data


def expected_date(data):
    head = re.split(rb"\r?\n\r?\n", data, maxsplit=1)[0].decode("latin-1")
    match = re.search(r"(?im)^date:[ \t]*(.*(?:\r?\n[ \t].*)*)", head)
    parsed = email.utils.parsedate_tz(re.sub(r"\s+", " ", match.group(1))) if match else None
    return email.utils.mktime_tz(parsed) if parsed else None


def compare(server, folder_utf7, emls, incomplete, what, skipped=False, user="alice", password=PASSWORD):
    """Every message of the .eml run once on the server, byte for byte, dated and flagged."""
    got = fetch_all(server, folder_utf7, user, password)
    if not check(got is not None, f"{what}: no folder {folder_utf7} on the server"):
        return
    wanted = [(name, data) for name, data in emls if not (skipped and name in incomplete)]
    if not check(len(got) == len(wanted), f"{what}: {len(got)} messages on the server, {len(wanted)} expected"):
        return
    for (name, data), (body, date, flags) in zip(wanted, got):
        check(body == as_dovecot_returns(data), f"{what}: {name} came back changed")
        want = expected_date(data)
        check(want is None or date == want, f"{what}: {name} has the internal date {date}, {want} expected")
        want_flags = {"$Incomplete"} if name in incomplete else set()
        check(flags == want_flags, f"{what}: {name} has the flags {flags}, {want_flags} expected")


def test_generated(cli, server):
    box = cli.generate(cli.work / "gen" / "Generated.dbx", size_mib=2, seed=3, damage="100")
    emls, incomplete = cli.recover(box, cli.work / "gen-eml")
    check(len(emls) > 20 and incomplete, f"generated: {len(emls)} messages, {len(incomplete)} incomplete")
    code, out, errors = cli.upload("Generated", box, extra=("--json",))
    check(code == 0, f"generated: exit {code}: {errors}")
    report = json.loads(out)["mailboxes"][0]
    check(report.get("upload", {}).get("uploaded") == len(emls), f"generated: the JSON says {report.get('upload')}")
    check(set(report.get("incomplete", [])) == incomplete, "generated: the incomplete messages are not named")
    compare(server, "Generated", emls, incomplete, "generated")
    # Again: nothing goes up twice, and the summary says they were there.
    code, out, errors = cli.upload("Generated", box)
    check(code == 0 and "were there already" in out, f"generated again: exit {code}: {out} {errors}")
    compare(server, "Generated", emls, incomplete, "generated again")
    code, out, errors = cli.upload("Complete only", box, extra=("--imap-skip-incomplete",))
    check(code == 0 and "--imap-skip-incomplete" in errors, f"--imap-skip-incomplete: exit {code}: {errors}")
    compare(server, "Complete only", emls, incomplete, "--imap-skip-incomplete", skipped=True)
    # STARTTLS and --imap-seen.
    one = cli.work / "one" / "One.dbx"
    one.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([cli.mkbox, str(one), str(cli.work / "gen-eml" / emls[0][0])], check=True)
    code, _, errors = cli.upload("Seen", one, scheme="imap", extra=("--imap-seen", "--overwrite"))
    check(code == 0, f"imap:// with --imap-seen: exit {code}: {errors}")
    check("--overwrite means nothing" in errors, f"--overwrite was not said to mean nothing: {errors}")
    got = fetch_all(server, "Seen") or []
    check([entry[2] for entry in got] == [{"\\Seen"}], f"--imap-seen: {got}")


def test_store(cli, server):
    store = cli.work / "store"
    names = {("Lokale Ordner", "Entw\u00fcrfe"): 11, ("Archiv \u00e9t\u00e9", "Posteingang"): 12}
    for (folder, stem), seed in names.items():
        cli.generate(store / folder / f"{stem}.dbx", seed=seed)
    code, out, errors = cli.upload("Store", store, extra=("--recursive",))
    check(code == 0, f"store: exit {code}: {out} {errors}")
    for (folder, stem), seed in names.items():
        emls, incomplete = cli.recover(store / folder / f"{stem}.dbx", cli.work / f"store-eml-{seed}")
        server_name = "Store/" + imap_utf7(folder) + "/" + imap_utf7(stem)
        compare(server, server_name, emls, incomplete, f"store {folder}/{stem}")


def imap_utf7(text):
    """Modified UTF-7 of RFC 3501, made here apart from the program's own."""
    out, run = "", ""

    def encoded(run):
        return "&" + base64.b64encode(run.encode("utf-16-be")).decode().rstrip("=").replace("/", ",") + "-"

    for ch in text:
        if 0x20 <= ord(ch) < 0x7F:
            out += (encoded(run) if run else "") + ("&-" if ch == "&" else ch)
            run = ""
        else:
            run += ch
    return out + (encoded(run) if run else "")


class HoldingProxy:
    """Forwards one client to the plain port, but holds the client's bytes from its first APPEND
    on until released, so that a Ctrl-C surely comes while messages are still to go up."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.listener = socket.create_server((LOOPBACK, 0))
        self.port = self.listener.getsockname()[1]
        self.held = threading.Event()
        self.release = threading.Event()
        self.threads = []
        self.threads.append(threading.Thread(target=self._accept, daemon=True))
        self.threads[0].start()

    def _accept(self):
        try:
            client, _ = self.listener.accept()
        except OSError:
            return
        server = socket.create_connection((LOOPBACK, self.target_port))
        for source, sink, watch in ((client, server, True), (server, client, False)):
            thread = threading.Thread(target=self._pump, args=(source, sink, watch), daemon=True)
            thread.start()
            self.threads.append(thread)

    def _pump(self, source, sink, watch):
        try:
            while data := source.recv(65536):
                if watch and b"APPEND" in data and not self.held.is_set():
                    self.held.set()
                    self.release.wait(60)
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def stop(self):
        self.release.set()
        self.listener.close()


def test_stop_and_resume(cli, server):
    box = cli.generate(cli.work / "stop" / "Big.dbx", size_mib=6, seed=21)
    emls, incomplete = cli.recover(box, cli.work / "stop-eml")
    proxy = HoldingProxy(server.port)
    args = [cli.cli, "--no-progress", "--imap", cli.url("Stopped", scheme="imap", port=proxy.port),
            "--allow-plaintext", "--password-file", str(cli.password_file), str(box)]
    run = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                           env=cli.env())
    check(proxy.held.wait(60), "stop: the upload never sent an APPEND")
    run.send_signal(signal.SIGINT)
    time.sleep(0.5)
    proxy.release.set()
    out, errors = run.communicate(timeout=120)
    proxy.stop()
    outputs.append(out + errors)
    check(run.returncode == 130, f"stopped upload: exit {run.returncode}: {errors.decode(errors='replace')}")
    first = fetch_all(server, "Stopped") or []
    check(0 < len(first) < len(emls), f"stopped upload: {len(first)} of {len(emls)} messages went up")
    code, out, errors = cli.upload("Stopped", box)
    check(code == 0, f"resumed upload: exit {code}: {errors}")
    check(f"{len(first)} were there already" in out, f"resumed upload: {out}")
    compare(server, "Stopped", emls, incomplete, "stopped and resumed")


def test_refusals(cli, server):
    box = cli.generate(cli.work / "refuse" / "Small.dbx", seed=31)
    wrong = cli.work / "wrong-password"
    wrong.write_text("not-the-password\n")
    code, out, errors = cli.upload("Refused", box, password_file=wrong, extra=("--json",))
    check(code == 1 and "AUTHENTICATIONFAILED" in errors, f"wrong password: exit {code}: {errors}")
    check("AUTHENTICATIONFAILED" in json.dumps(json.loads(out)), f"wrong password: not in the JSON: {out}")
    check(fetch_all(server, "Refused") is None, "wrong password: the folder was made")
    small = cli.work / "small-password"
    small.write_text(SMALL_PASSWORD + "\n")
    code, out, errors = cli.upload("Full", box, user="small", password_file=small)
    check(code == 1 and "uota" in errors, f"full quota: exit {code}: {errors}")
    emls, _ = cli.recover(box, cli.work / "refuse-eml")
    got = fetch_all(server, "Full", "small", SMALL_PASSWORD) or []
    check(0 < len(got) < len(emls), f"full quota: {len(got)} of {len(emls)} went up; the quota does not fit this test")
    code, out, errors = cli.upload("Full", box, user="small", password_file=small)
    check(code == 1 and "uota" in errors, f"full quota, again: exit {code}: {errors}")
    check(len(fetch_all(server, "Full", "small", SMALL_PASSWORD) or []) == len(got), "full quota: more went up again")
    code, out, errors = cli.run([cli.cli, "--imap", cli.url("X"), "-o", str(cli.work / "x"), str(box)])
    check(code == 2 and "-o" in errors, f"--imap with -o: exit {code}: {errors}")
    for url in ("ftp://alice@127.0.0.1/X", f"imaps://127.0.0.1:{server.tls_port}/X"):
        code, out, errors = cli.run([cli.cli, "--imap", url, "--password-file", str(cli.password_file), str(box)])
        check(code == 2 and "--imap" in errors, f"--imap {url}: exit {code}: {errors}")
    code, out, errors = cli.run([cli.cli, "--imap-seen", str(box)])
    check(code == 2 and "--imap only" in errors, f"--imap-seen alone: exit {code}: {errors}")


def test_prompt(cli, server):
    box = cli.generate(cli.work / "prompt" / "Prompted.dbx", seed=41)
    master, slave = pty.openpty()
    args = [cli.cli, "--no-progress", "--imap", cli.url("Prompted"), "--ca-file", server.ca_file, str(box)]
    run = subprocess.Popen(args, stdin=slave, stdout=subprocess.PIPE, stderr=slave, env=cli.env())
    os.close(slave)
    seen = b""
    deadline = time.monotonic() + 30
    while b"Password for" not in seen and time.monotonic() < deadline:
        if select.select([master], [], [], 0.5)[0]:
            seen += os.read(master, 4096)
    check(b"Password for alice@" in seen or b"Password for imaps://alice@" in seen, f"no prompt: {seen!r}")
    os.write(master, PASSWORD.encode() + b"\n")
    out, _ = run.communicate(timeout=120)
    while select.select([master], [], [], 0.2)[0]:
        try:
            seen += os.read(master, 4096)
        except OSError:
            break
    os.close(master)
    outputs.append(seen + out)
    check(PASSWORD.encode() not in seen, "the password was echoed on the terminal")
    check(run.returncode == 0, f"prompted upload: exit {run.returncode}: {seen!r}")
    check(len(fetch_all(server, "Prompted") or []) > 0, "prompted upload: nothing on the server")
    # No terminal and no password: a clear error, nothing read from anywhere else.
    code, _, errors = cli.run(args[:-1] + [str(box)], env=cli.env())
    check(code == 1 and "no password" in errors, f"no terminal, no password: exit {code}: {errors}")
    code, _, errors = cli.run(args, env=cli.env(VANTREL_IMAP_PASSWORD=PASSWORD))
    check(code == 0, f"password from the environment: exit {code}: {errors}")


def test_oauth(cli, _server):
    """--oauth2-token-file against a scripted server that offers XOAUTH2 alone: the token goes in
    the SASL exchange and the message up, as the .eml run writes it."""
    token = cli.work / "token"
    token.write_text(TOKEN + "\n")
    eml = cli.work / "oauth.eml"
    eml.write_bytes(b"Message-ID: <oauth@vantrel.test>\r\nSubject: token\r\n\r\nbody\r\n")
    box = cli.work / "oauth" / "Token.dbx"
    box.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([cli.mkbox, str(box), str(eml)], check=True)
    with ScriptedServer(TOKEN, mechanisms=("XOAUTH2",)) as scripted:
        code, _, errors = cli.run([cli.cli, "--imap", f"imap://alice@{LOOPBACK}:{scripted.port}/Box",
                                   "--allow-plaintext", "--oauth2-token-file", str(token), str(box)])
    check(code == 0, f"--oauth2-token-file: exit {code}: {errors}")
    check([m for m, _ in scripted.sasl] == ["XOAUTH2"], f"--oauth2-token-file: exchanges {scripted.sasl}")
    check([entry[2] for entry in scripted.appended] == [eml.read_bytes()],
          f"--oauth2-token-file: appended {scripted.appended}")


def test_corpus(cli, server, corpus):
    boxes = sorted(pathlib.Path(corpus).glob("*.dbx")) if corpus and os.path.isdir(corpus) else []
    if not boxes:
        print(f"corpus: skipped: no corpus folder at {corpus}", flush=True)
        return
    for box in boxes:
        emls, incomplete = cli.recover(box, cli.work / "corpus" / box.stem)
        code, _, errors = cli.upload(f"Corpus/{box.stem}", box)
        check(code == 0, f"corpus {box.name}: exit {code}: {errors}")
        compare(server, f"Corpus/{imap_utf7(box.stem)}", emls, incomplete, f"corpus {box.name}")
        print(f"corpus {box.name}: {len(emls)} messages up and back", flush=True)


def test_no_password_left(cli):
    for text in outputs:
        check(all(secret.encode() not in text for secret in (PASSWORD, SMALL_PASSWORD, TOKEN)),
              "a password or token in an output")
    for path in cli.work.rglob("*"):
        if path.is_file() and path.name not in ("password", "small-password", "token"):
            data = path.read_bytes()
            check(all(secret.encode() not in data for secret in (PASSWORD, SMALL_PASSWORD, TOKEN)),
                  f"a password or token in {path}")
    check(len(list(cli.state.rglob("*.json"))) > 0, "no upload record was written")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mkdbx", required=True)
    parser.add_argument("--mkbox", required=True)
    parser.add_argument("--corpus")
    args = parser.parse_args()
    users = {"alice": (PASSWORD, None), "small": (SMALL_PASSWORD, 300)}
    work = tempfile.mkdtemp(prefix="vantrel-imap-cli-")
    try:
        with Dovecot(users) as server:
            cli = Cli(args.cli, args.mkdbx, work, server)
            cli.mkbox = args.mkbox
            for test in (test_generated, test_store, test_stop_and_resume, test_refusals, test_prompt, test_oauth):
                print(test.__name__, flush=True)
                test(cli, server)
            test_corpus(cli, server, args.corpus)
            test_no_password_left(cli)
            if failures:
                print(server.log()[-3000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
