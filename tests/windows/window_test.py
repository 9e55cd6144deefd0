"""The Windows window under Wine on a real X server with a window manager (openbox), driven
with xdotool as a person drives it and read from outside by a probe in the same Wine prefix.
Needs WINEPREFIX set to a prefix that is ready (tests/windows/run.sh makes one).

Usage: window_test.py VANTREL.EXE PROBE.EXE [--shots FOLDER]
With --shots, the idle, busy and finished window are saved as FOLDER/windows-*.png.
Prints one line per check and ends with the counts; exit 1 when a check failed."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desktop_session import RESULTS, check, run, start_window_manager, start_x, wait_for  # noqa: E402


def write_mailbox(path, messages):
    """A mailbox of `messages` as one chain each, of as many chunks as each takes."""
    chunks = sum(max(1, (len(text) + 511) // 512) for text in messages)
    data = bytearray(max(0x1000 + 528 * chunks + 528, 0x10000))
    struct.pack_into("<I", data, 0, 0xFE12ADCF)
    at = 0x1000
    for text in messages:
        pieces = [text[i:i + 512] for i in range(0, len(text), 512)] or [b""]
        for number, piece in enumerate(pieces):
            following = at + 528 if number + 1 < len(pieces) else 0
            struct.pack_into("<IIII", data, at, at, 512, len(piece), following)
            data[at + 16:at + 16 + len(piece)] = piece
            at += 528
    del data[max(at + 528, 0x10000):]  # at least the header and a window of the scan
    with open(path, "wb") as out:
        out.write(data)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Window:
    def __init__(self, probe):
        self.probe = probe

    def state(self):
        lines = subprocess.run([WINE, self.probe], capture_output=True, text=True, errors="replace").stdout
        return dict(line.split("=", 1) for line in lines.splitlines() if "=" in line)

    def shows(self, **wanted):
        state = self.state()
        return state if all(state.get(key) == value for key, value in wanted.items()) else None


def x_window(name):
    found = run("xdotool", "search", "--onlyvisible", "--name", name)
    return found.splitlines()[0] if found else ""


def screenshot(window_id, path):
    """The window with its frame, cut from the screen."""
    info = run("xwininfo", "-id", window_id)
    value = {line.split(":")[0].strip(): line.split(":")[1].strip() for line in info.splitlines() if ":" in line}
    extents = run("xprop", "-id", window_id, "_NET_FRAME_EXTENTS").split("=")[-1].replace(" ", "").split(",")
    left, right, top, bottom = (int(number) for number in extents) if len(extents) == 4 else (0, 0, 0, 0)
    x, y = int(value["Absolute upper-left X"]) - left, int(value["Absolute upper-left Y"]) - top
    width, height = int(value["Width"]) + left + right, int(value["Height"]) + top + bottom
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", path],
                   check=True)


def choose_in_dialog(window_id, mailbox):
    """Alt+S on the window, the path typed into the open dialog, Enter."""
    run("xdotool", "windowactivate", "--sync", window_id)
    run("xdotool", "key", "--clearmodifiers", "alt+s")
    dialog = wait_for(lambda: x_window("^Open$"), seconds=20)
    if not dialog:
        return False
    run("xdotool", "windowactivate", "--sync", dialog)
    run("xdotool", "type", "--delay", "15", windows_path(mailbox))
    run("xdotool", "key", "Return")
    return bool(wait_for(lambda: not x_window("^Open$"), seconds=20))


def fake_link_openers(work):
    """xdg-open and xdg-email that only record what they were asked to open: Wine's browser
    hands links to them."""
    folder = os.path.join(work, "bin")
    os.makedirs(folder)
    log = os.path.join(work, "opened.txt")
    for name in ("xdg-open", "xdg-email"):
        with open(os.path.join(folder, name), "w") as out:
            out.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % log)
        os.chmod(os.path.join(folder, name), 0o755)
    os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]
    return log


def check_pointer(window, window_id):
    """The pointing hand over the web link only: the cursor shown is compared between places."""
    def cursor_at(x, y):
        run("xdotool", "mousemove", "--window", window_id, str(x), str(y), "sleep", "0.5")
        return window.state().get("cursor", "?")
    blank, web, mail, back = cursor_at(100, 80), cursor_at(220, 157), cursor_at(220, 170), cursor_at(100, 80)
    check("over the web link the pointer changes, and back again off it", web != blank and back == blank,
          (blank, web, back))
    check("over the e-mail link it stays the arrow", mail == blank, (blank, mail))


def check_links(window_id, log):
    opened = lambda: open(log).read().split() if os.path.exists(log) else []
    run("xdotool", "windowactivate", "--sync", window_id)
    clicks = [("the web link opens the start page", ["click", "1"], 220, 157, "https://vantrel.example/index.html"),
              ("the e-mail link opens a new message", ["click", "1"], 220, 170, "mailto:rescue@vantrel.example"),
              ("a single click on the logo opens nothing", ["click", "1"], 90, 160, None),
              ("a double click on the logo opens the start page", ["click", "--repeat", "2", "--delay", "30", "1"],
               90, 160, "https://vantrel.example/index.html")]
    for name, click, x, y, target in clicks:
        before = len(opened())
        run("xdotool", "mousemove", "--window", window_id, str(x), str(y), "sleep", "0.3", *click)
        if target is None:
            time.sleep(3)
            check(name, len(opened()) == before, opened())
        else:
            wait_for(lambda: len(opened()) > before, seconds=20)
            check(name, opened()[before:] == [target], opened()[before:])


def check_first_run(window, window_id, work):
    mailbox = os.path.join(work, "mail", "Inbox.dbx")
    first, second = b"Subject: one\r\n\r\n" + b"x" * 600, b"Subject: two\r\n\r\nbody"
    write_mailbox(mailbox, [first, second])
    check("Alt+S opens the open dialog, and a mailbox can be chosen there", choose_in_dialog(window_id, mailbox))
    final = "2 messages from 2 has been successfully recovered into Inbox."
    state = wait_for(lambda: window.shows(step=final, button="&Scan"), seconds=60)
    check("the window comes back idle, with the final line", state, window.state())
    check("Scan has the focus again after the dialog", state and state.get("focus") == "scan", state)
    check("the header shows the open envelope after the run",
          state and state.get("open") == "shown" and state.get("closed") == "hidden", state)
    folder = os.path.join(work, "mail", "Inbox")
    files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    check("the messages are written into Inbox\\ beside the mailbox", "mail_0.eml" in files and "mail_1.eml" in files,
          files)
    read = lambda name: open(os.path.join(folder, name), "rb").read() if name in files else b""
    check("byte for byte", read("mail_0.eml") == first and read("mail_1.eml") == second)


def check_busy_run(window, window_id, work, shots):
    mailbox = os.path.join(work, "mail", "Outbox.dbx")
    write_mailbox(mailbox, [b"Subject: %d\r\n\r\nmessage %d" % (n, n) for n in range(6000)])
    check("a second run can be started", choose_in_dialog(window_id, mailbox))
    busy = wait_for(lambda: window.shows(button="E&xit"), seconds=30, step=0.05)
    check("the busy window offers Exit", busy, window.state())
    ticking = wait_for(lambda: window.shows(button="E&xit", time="00:00:01"), seconds=10, step=0.1)
    check("the clock shows 00:00:01 a second into the run", ticking, window.state())
    if shots and busy:
        time.sleep(1.5)  # the clock and the bar move on
        screenshot(window_id, os.path.join(shots, "windows-busy.png"))
    # The probe reads one control after the other: wait for the final line and the idle button together.
    ended = lambda state: state if state and "6000 messages from 6000" in state.get("step", "") else None
    done = wait_for(lambda: ended(window.shows(button="&Scan")), seconds=300)
    check("the second run ends idle, with its final line", done, window.state())
    if shots and done:
        screenshot(window_id, os.path.join(shots, "windows-finished.png"))


def check_exit_during_a_run(program, probe, work):
    """Alt+X while the messages are written: the worker is stopped and waited for, the program
    ends, and no message file is left empty."""
    process = subprocess.Popen([WINE, program], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window_id = wait_for(lambda: x_window("^Vantrel 1.1$"), seconds=60)
        mailbox = os.path.join(work, "mail", "Sent.dbx")
        write_mailbox(mailbox, [b"Subject: %d\r\n\r\nsent %d" % (n, n) for n in range(6000)])
        started = window_id and choose_in_dialog(window_id, mailbox)
        writing = started and wait_for(lambda: Window(probe).shows(open="shown", button="E&xit"), seconds=60, step=0.05)
        check("a run in a new window gets to its messages", writing, Window(probe).state())
        run("xdotool", "windowactivate", "--sync", window_id)
        run("xdotool", "key", "--clearmodifiers", "alt+x")
        code = process.wait(timeout=60)
        folder = os.path.join(work, "mail", "Sent")
        files = os.listdir(folder) if os.path.isdir(folder) else []
        empty = [name for name in files if os.path.getsize(os.path.join(folder, name)) == 0]
        check("Alt+X during the run ends the program at once, with exit code 0", code == 0 and len(files) < 6000,
              (code, len(files)))
        check("no message file is left empty by the stop", not empty, empty[:5])
    except subprocess.TimeoutExpired:
        check("Alt+X during the run ends the program", False, "still running after a minute")
    finally:
        if process.poll() is None:
            process.kill()


def main():
    program, probe = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shots = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--shots" else ""
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/install-deps.sh installs it)" % tool)
            return 77
    if not os.environ.get("WINEPREFIX"):
        print("SKIP: no WINEPREFIX (tests/windows/run.sh makes one)")
        return 77
    work = tempfile.mkdtemp(prefix="vantrel-window-")
    os.makedirs(os.path.join(work, "mail"))
    log = fake_link_openers(work)
    server = start_x()
    # A prefix of its own, whose Wine server starts on this X server: one started earlier
    # without a display (by the other suites) would keep the window off the screen.
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cp", "-a", os.environ["WINEPREFIX"], prefix], check=True)
    os.environ["WINEPREFIX"] = prefix
    manager = start_window_manager()
    check("the window manager runs", manager is not None)
    process = subprocess.Popen([WINE, program], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window_id = wait_for(lambda: x_window("^Vantrel 1.1$"), seconds=60)
        check("the window shows, titled Vantrel 1.1", window_id, run("xdotool", "search", "--name", "Vantrel"))
        if not window_id or manager is None:
            return 1
        window = Window(probe)
        state = wait_for(lambda: window.shows(step="Select a file..."), seconds=20) or window.state()
        check("its client area is 452 x 273", state.get("client") == "452x273", state)
        check("it starts idle: Select a file..., 00:00:00, Scan with the focus, the closed envelope",
              state.get("time") == "00:00:00" and state.get("button") == "&Scan" and state.get("focus") == "scan"
              and state.get("closed") == "shown" and state.get("open") == "hidden", state)
        if shots:
            screenshot(window_id, os.path.join(shots, "windows-idle.png"))
        check_pointer(window, window_id)
        check_links(window_id, log)
        check_first_run(window, window_id, work)
        check_busy_run(window, window_id, work, shots)
        run("xdotool", "windowactivate", "--sync", window_id)
        run("xdotool", "key", "--clearmodifiers", "alt+F4")
        try:
            code = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            code = None
        check("Alt+F4 ends the program, with exit code 0", code == 0, code)
        check_exit_during_a_run(program, probe, work)
    finally:
        if process.poll() is None:
            process.kill()
        if manager is not None:
            manager.terminate()
        subprocess.run([shutil.which("wineserver") or "/usr/lib/wine/wineserver", "-k"], stderr=subprocess.DEVNULL)
        server.terminate()
        shutil.rmtree(work, ignore_errors=True)
    failed = RESULTS.count(False)
    print("window under Wine: %d checks passed, %d failed" % (RESULTS.count(True), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
