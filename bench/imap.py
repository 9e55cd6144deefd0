#!/usr/bin/env python3
"""bench/imap.py [--size-mib N] [--rounds N] [--build DIR]

Times the IMAP upload against mbsync (Debian's isync) putting the same messages into a local
Dovecot, both over TLS to 127.0.0.1, in alternating rounds; prints the median of the rounds'
ratios (ours / mbsync) and checks each upload's count on the server. The messages are a
generated mailbox (vantrel-mkdbx) recovered as .eml; mbsync reads them from a Maildir holding
the same files. Needs the build's vantrel-cli, vantrel-mkdbx and vantrel-test-imap-upload."""
import argparse
import imaplib
import os
import pathlib
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

here = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(here / "tests" / "imap"))
from imap_servers import Dovecot, LOOPBACK  # noqa: E402

PASSWORD = "bench-password"

MBSYNC = """IMAPAccount bench
Host {host}
Port {port}
User alice
PassCmd "cat {password}"
SSLType IMAPS
CertificateFile {ca}

IMAPStore far
Account bench

MaildirStore near
Path {maildir}/
SubFolders Verbatim

Channel push
Far :far:{folder}
Near :near:source
Create Far
Sync Push
Expunge None
SyncState {state}/
"""


def count(server, folder):
    client = imaplib.IMAP4_SSL(LOOPBACK, server.tls_port, ssl_context=ssl.create_default_context(cafile=server.ca_file))
    client.login("alice", PASSWORD)
    typ, data = client.select(f'"{folder}"', readonly=True)
    client.logout()
    return int(data[0]) if typ == "OK" else -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=128)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default=str(here / "build"))
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    work = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-imap-bench-"))
    try:
        box = work / "bench.dbx"
        subprocess.run([build / "tools" / "vantrel-mkdbx", "--size-mib", str(args.size_mib), "--seed", "1",
                        str(box)], check=True, stdout=subprocess.DEVNULL)
        emls = work / "eml"
        subprocess.run([build / "vantrel-cli", "-q", "-o", str(emls), str(box)], check=False)
        files = sorted(emls.glob("mail_*.eml"))
        maildir = work / "maildir" / "source"
        for sub in ("cur", "new", "tmp"):
            (maildir / sub).mkdir(parents=True)
        for number, path in enumerate(files):
            os.link(path, maildir / "cur" / f"{number}.bench:2,")
        size = sum(p.stat().st_size for p in files)
        print(f"{len(files)} messages, {size / 2**20:.1f} MiB")
        password = work / "password"
        password.write_text(PASSWORD + "\n")
        ratios = []
        # mbsync 1.4 compares the host with the certificate's DNS names only.
        with Dovecot({"alice": (PASSWORD, None)}, alt_name=f"IP:{LOOPBACK},DNS:{LOOPBACK}") as server:
            for round_number in range(args.rounds):
                folder = f"Ours{round_number}"
                env = dict(os.environ, XDG_STATE_HOME=str(work / f"state{round_number}"))
                start = time.perf_counter()
                subprocess.run([build / "tests" / "imap" / "vantrel-test-imap-upload", "--url",
                                f"imaps://alice@{LOOPBACK}:{server.tls_port}/{folder}", "--ca-file", server.ca_file,
                                "--password-file", str(password), *map(str, files)],
                               check=True, stdout=subprocess.DEVNULL, env=env)
                ours = time.perf_counter() - start
                config = work / f"mbsyncrc{round_number}"
                state = work / f"mbsync-state{round_number}"
                state.mkdir()
                config.write_text(MBSYNC.format(host=LOOPBACK, port=server.tls_port, password=password,
                                                ca=server.ca_file, maildir=work / "maildir",
                                                folder=f"Mbsync{round_number}", state=state))
                start = time.perf_counter()
                subprocess.run(["mbsync", "-q", "-c", str(config), "push"], check=True)
                theirs = time.perf_counter() - start
                for name in (folder, f"Mbsync{round_number}"):
                    if count(server, name) != len(files):
                        print(f"bench/imap.py: {name} holds {count(server, name)} of {len(files)} messages")
                        return 1
                ratios.append(ours / theirs)
                print(f"round {round_number + 1}: ours {ours:.2f} s, mbsync {theirs:.2f} s, ratio {ours / theirs:.2f}")
        print(f"upload / mbsync: median ratio {statistics.median(ratios):.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
