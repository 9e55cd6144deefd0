#!/usr/bin/env python3
"""The IMAP upload against a scripted server on 127.0.0.1: OAuth 2.0 bearer tokens through SASL
XOAUTH2 and OAUTHBEARER (the exchange the server sees, a refused token, a server offering
neither), APPEND waiting for the server where it does not announce LITERAL+, and folder names in UTF-8 where UTF8=ACCEPT is announced and in modified UTF-7 where
it is not. The token must appear in no output and no file. Exits 1 on any failure."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from imap_servers import LOOPBACK  # noqa: E402
from scripted_server import ScriptedServer  # noqa: E402

TOKEN = "ya29.token-Zq81-unmistakable"
failures = []
outputs = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL " + text)
    return condition


def upload(tool, work, server, folder, *options, count=1, state=None):
    messages = []
    for number in range(count):
        messages.append(work / f"m{number}.eml")
        messages[-1].write_bytes(f"Message-ID: <m{number}@vantrel.test>\r\n\r\nbody {number}\r\n".encode())
    token = work / "token"
    token.write_text(TOKEN + "\n")
    env = dict(os.environ, **(state or {"XDG_STATE_HOME": str(work / "state")}))
    # The loopback address without TLS: the SASL exchange is what is looked at here.
    args = [tool, "--url", f"imap://alice@{LOOPBACK}:{server.port}/{folder}", "--allow-plaintext",
            "--token-file", str(token), "--retries", "0", *options, *map(str, messages)]
    run = subprocess.run(args, capture_output=True, env=env, timeout=60, cwd=work)
    outputs.append(run.stdout + run.stderr)
    return run.returncode, run.stderr.decode(errors="replace")


def test_mechanisms(tool, work):
    xoauth2 = f"user=alice\x01auth=Bearer {TOKEN}\x01\x01"
    for forced, offered, expected in (("XOAUTH2", ("XOAUTH2", "OAUTHBEARER"), "XOAUTH2"),
                                      ("OAUTHBEARER", ("XOAUTH2", "OAUTHBEARER"), "OAUTHBEARER"),
                                      (None, ("XOAUTH2",), "XOAUTH2"), (None, ("OAUTHBEARER",), "OAUTHBEARER")):
        with ScriptedServer(TOKEN, mechanisms=offered) as server:
            code, errors = upload(tool, work, server, "Box", *(["--mechanism", forced] if forced else []))
        what = f"{forced or 'server choice'} offered {offered}"
        check(code == 0, f"{what}: exit {code}: {errors}")
        check([m for m, _ in server.sasl] == [expected], f"{what}: exchanges {server.sasl}")
        if expected == "XOAUTH2" and server.sasl:
            check(server.sasl[0][1] == xoauth2, f"{what}: the client's message was {server.sasl[0][1]!r}")
        if expected == "OAUTHBEARER" and server.sasl:
            fields = server.sasl[0][1].split("\x01")
            check(fields[0] == "n,a=alice," and f"auth=Bearer {TOKEN}" in fields, f"{what}: {fields}")
        check(len(server.appended) == 1, f"{what}: {len(server.appended)} messages appended")
    with ScriptedServer("another-token") as server:
        code, errors = upload(tool, work, server, "Box")
    check(code != 0 and "AUTHENTICATIONFAILED" in errors and not server.appended,
          f"refused token: exit {code}: {errors}")
    with ScriptedServer(TOKEN, mechanisms=("PLAIN",)) as server:
        code, errors = upload(tool, work, server, "Box")
    check(code != 0 and not server.sasl and not server.appended,
          f"no OAuth mechanism offered: exit {code}, exchanges {server.sasl}: {errors}")


def test_folder_names(tool, work):
    folder = "Rescued/Entw%C3%BCrfe"
    with ScriptedServer(TOKEN, utf8=True) as server:
        code, errors = upload(tool, work, server, folder)
    check(code == 0 and server.enabled, f"UTF8=ACCEPT: exit {code}, enabled {server.enabled}: {errors}")
    check(server.created == ["Rescued/Entw\u00fcrfe".encode()], f"UTF8=ACCEPT: created {server.created}")
    check([a[0] for a in server.appended] == ["Rescued/Entw\u00fcrfe".encode()], f"UTF8=ACCEPT: {server.appended}")
    with ScriptedServer(TOKEN, utf8=False) as server:
        code, errors = upload(tool, work, server, folder)
    check(code == 0 and not server.enabled, f"no UTF8=ACCEPT: exit {code}: {errors}")
    check(server.created == [b"Rescued/Entw&APw-rfe"], f"no UTF8=ACCEPT: created {server.created}")


def test_waiting_literals(tool, work):
    with ScriptedServer(TOKEN, literal_plus=False) as server:
        code, errors = upload(tool, work, server, "Box", count=3)
    check(code == 0 and server.waited_literals == 3, f"without LITERAL+: exit {code}, "
          f"{server.waited_literals} literals waited for: {errors}")
    check([a[2] for a in server.appended] == [f"Message-ID: <m{n}@vantrel.test>\r\n\r\nbody {n}\r\n".encode()
                                               for n in range(3)], f"without LITERAL+: {server.appended}")


def test_state_folder(tool, work):
    home = work / "home"
    for name, state, expected in (("HOME", {"HOME": str(home), "XDG_STATE_HOME": ""}, home / ".local/state/vantrel"),
                                  ("relative XDG_STATE_HOME", {"HOME": str(home), "XDG_STATE_HOME": "rel"},
                                   home / ".local/state/vantrel"),
                                  ("XDG_STATE_HOME", {"XDG_STATE_HOME": str(work / "xdg")}, work / "xdg/vantrel")):
        shutil.rmtree(home, ignore_errors=True)
        with ScriptedServer(TOKEN) as server:
            code, errors = upload(tool, work, server, "Box", state=state)
        records = list(expected.glob("imap-*.json"))
        check(code == 0 and len(records) == 1, f"state folder from {name}: exit {code}, records {records}: {errors}")
    check(not (work / "rel").exists(), "a relative XDG_STATE_HOME was used")


def test_no_token_left(work):
    for text in outputs:
        check(TOKEN.encode() not in text, "the token in an output")
    for path in work.rglob("*"):
        if path.is_file() and path.name != "token":
            check(TOKEN.encode() not in path.read_bytes(), f"the token in {path}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    args.tool = os.path.abspath(args.tool)  # the uploads run in the test's own folder
    work = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-imap-scripted-"))
    try:
        test_mechanisms(args.tool, work)
        test_folder_names(args.tool, work)
        test_waiting_literals(args.tool, work)
        test_state_folder(args.tool, work)
        test_no_token_left(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
