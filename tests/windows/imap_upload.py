#!/usr/bin/env python3
"""vantrel-cli.exe under Wine uploads a real mailbox to Dovecot on 127.0.0.1 over TLS, with the
certificate checked by Windows' own TLS (Schannel) against the test's authority: every message
arrives as the .eml run writes it, a second run adds nothing, a certificate for another name is
refused with nothing uploaded, and the password shows nowhere.
Usage: imap_upload.py VANTREL-CLI.EXE CORPUS-FOLDER. Exits 77 (skipped) without the corpus or
Dovecot."""
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "imap"))
from imap_servers import LOOPBACK, Dovecot  # noqa: E402
import dovecot_test  # noqa: E402

WINE = "/usr/lib/wine/wine64"
PASSWORD = dovecot_test.PASSWORD
MAILBOX = "test_OutlookDBX.dbx"
check = dovecot_test.check


def run(args):
    done = subprocess.run([WINE, *args], capture_output=True, timeout=300, stdin=subprocess.DEVNULL)
    return done.returncode, (done.stdout + done.stderr).decode(errors="replace")


def server_bodies(server, folder):
    found = dovecot_test.folder_messages(server, folder)
    return sorted(body for copies in (found or {}).values() for body, _, _ in copies)


def main():
    cli, corpus = sys.argv[1], pathlib.Path(sys.argv[2])
    if not (corpus / MAILBOX).exists():
        print(f"skipped: no {MAILBOX} in {corpus}")
        return 77
    if shutil.which("dovecot", path="/usr/sbin:/usr/bin") is None:
        print("skipped: no dovecot")
        return 77
    work = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-wine-imap-"))
    try:
        # A password file under a name that is not ASCII: it is read through the file layer.
        password_file = work / "пароль.txt"
        password_file.write_text(PASSWORD + "\r\n")
        code, output = run([cli, "-q", "-o", str(work / "eml"), str(corpus / MAILBOX)])
        check(code == 0, f"the .eml run ended with {code}: {output}")
        emls = sorted(dovecot_test.as_dovecot_returns(p.read_bytes()) for p in (work / "eml").glob("mail_*.eml"))
        check(len(emls) > 0, "the .eml run wrote no message")
        folder = "Wine" + hashlib.sha1(os.urandom(8)).hexdigest()[:8]
        users = {"alice": (PASSWORD, None)}
        # libcurl's Schannel matches the host against the certificate's DNS names only, so the
        # address is named as one too.
        with Dovecot(users, alt_name=f"IP:{LOOPBACK},DNS:{LOOPBACK}") as server, \
                Dovecot(users, alt_name="DNS:imap.other.example") as other:
            def upload(target, *more):
                return run([cli, str(corpus / MAILBOX), "--imap",
                            f"imaps://alice@{LOOPBACK}:{target.tls_port}/{folder}", "--ca-file", target.ca_file,
                            "--password-file", str(password_file), *more])

            code, output = upload(server)
            check(code == 0, f"the upload ended with {code}: {output}")
            check(PASSWORD not in output, "the password was in the upload's output")
            got = server_bodies(server, folder)
            check(got == emls, f"the server holds {len(got)} messages, not the {len(emls)} of the .eml run as written")
            code, output = upload(server)
            check(code == 0 and "were there already" in output, f"the second upload: {code}: {output}")
            check(len(server_bodies(server, folder)) == len(emls), "the second upload added messages")

            code, output = upload(other)
            check(code != 0, f"a certificate for another name was taken: exit {code}")
            check("certificate" in output.lower(), f"a certificate for another name, in words: {output}")
            check(server_bodies(other, folder) == [], "messages went to the server with another name's certificate")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(dovecot_test.failures)} failures")
    return 1 if dovecot_test.failures else 0


if __name__ == "__main__":
    sys.exit(main())
