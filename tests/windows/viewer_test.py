"""The Windows viewer under Wine on a real X server with a window manager (openbox), driven with
xdotool as a person drives it and read from outside by a probe in the same Wine prefix.
Needs WINEPREFIX set to a prefix that is ready (tests/windows/run.sh makes one).

Usage: viewer_test.py VANTREL-VIEW.EXE PROBE.EXE VERSION [--shots FOLDER]
With --shots, the viewer with a message open is saved as FOLDER/viewer-windows.png.
Prints one line per check and ends with the counts; exit 1 when a check failed."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_test import WINE, screenshot, windows_path, write_mailbox, x_window  # noqa: E402
from desktop_session import RESULTS, check, run, start_window_manager, start_x, wait_for  # noqa: E402

ATTACHED = (b"Content-Type: multipart/mixed; boundary=\"cut\"\r\n\r\n--cut\r\n"
            b"Content-Type: text/plain; charset=us-ascii\r\n\r\nThe figures are attached.\r\n--cut\r\n"
            b"Content-Type: application/pdf; name=\"figures.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
            b"Content-Disposition: attachment; filename=\"figures.pdf\"\r\n\r\nJVBERi0xLjQKJcfsj6IK\r\n--cut\r\n"
            b"Content-Type: message/rfc822\r\n\r\nFrom: Fay <fay@example.org>\r\nSubject: Draft figures\r\n\r\n"
            b"The draft, as sent.\r\n--cut--\r\n")


def message(sender, subject, day, body, kind=b"Content-Type: text/plain; charset=us-ascii\r\n\r\n"):
    return (b"From: %s\r\nTo: Reader <reader@example.org>\r\nSubject: %s\r\nDate: %s May 2003 14:30:00 +0000\r\n"
            b"MIME-Version: 1.0\r\n%s%s" % (sender, subject, day, kind, body))


MESSAGES = [
    message(b"Ann Archer <ann@example.org>", b"Harbour plans", b"12", b"The harbour plans are ready.\r\n"),
    message(b"Bob Baker <bob@example.org>", b"Lunch on Friday", b"13", b"Lunch at the harbour cafe?\r\n"),
    message(b"Cid Carter <cid@example.org>", b"Quarterly figures", b"14", b"", ATTACHED),
    message(b"Dee Dawson <dee@example.org>", b"Re: Lunch on Friday", b"15", b"Friday suits me.\r\n"),
    message(b"Eve Evans <eve@example.org>", b"Holiday photos", b"16", b"A long letter. " * 60 + b"\r\n"),
]
SUBJECTS = sorted(["Harbour plans", "Lunch on Friday", "Quarterly figures", "Re: Lunch on Friday", "Holiday photos"])


class Viewer:
    def __init__(self, probe, *words):
        self.probe = probe
        self.words = list(words)

    def state(self):
        lines = subprocess.run([WINE, self.probe] + self.words, capture_output=True, text=True,
                               errors="replace").stdout
        return dict(line.split("=", 1) for line in lines.splitlines() if "=" in line)

    def shows(self, **wanted):
        state = self.state()
        return state if all(state.get(key) == value for key, value in wanted.items()) else None

    def subjects(self, state):
        return [state.get("row.%d" % i, "").split(" | ")[2:3] and state["row.%d" % i].split(" | ")[2]
                for i in range(int(state.get("rows", "0")))]


def keys(window_id, *names):
    run("xdotool", "windowactivate", "--sync", window_id)
    for name in names:
        run("xdotool", "key", "--clearmodifiers", name)
        time.sleep(0.2)


def check_version(program, version):
    done = subprocess.run([WINE, program, "--version"], capture_output=True, timeout=120)
    check("--version prints vantrel-view and the version, and exits 0",
          done.returncode == 0 and done.stdout.decode().strip() == "vantrel-view " + version, done)


def check_rows(viewer):
    state = wait_for(lambda: viewer.shows(count="5 messages", rows="5"), seconds=60) or viewer.state()
    check("the status bar counts 5 messages and the list has 5 rows", state.get("rows") == "5", state)
    check("the list shows every subject", sorted(viewer.subjects(state)) == SUBJECTS, state)
    froms = sorted(state.get("row.%d" % i, "").split(" | ")[1] for i in range(5))
    check("and every sender by name", froms == ["Ann Archer", "Bob Baker", "Cid Carter", "Dee Dawson", "Eve Evans"],
          froms)
    check("the store's mailboxes are hidden for one mailbox file", state.get("mailboxes") == "hidden", state)


def click_header(window_id, state, column):
    x, y = (int(n) for n in state["list.at"].split(","))
    widths = [int(n) for n in state["columns"].split(",")]
    x += sum(widths[:column]) + widths[column] // 2
    run("xdotool", "mousemove", str(x), str(y + 8), "sleep", "0.3", "click", "1")


# As the list sorts subjects: a reply beside what it answers.
BY_SUBJECT = ["Harbour plans", "Holiday photos", "Lunch on Friday", "Re: Lunch on Friday", "Quarterly figures"]


def check_sorting(viewer, window_id):
    click_header(window_id, viewer.state(), 2)
    state = wait_for(lambda: viewer.subjects(viewer.state()) == BY_SUBJECT and viewer.state(), seconds=10)
    check("a click on Subject sorts the list by subject, Re: left out", state, viewer.subjects(viewer.state()))
    click_header(window_id, viewer.state(), 2)
    state = wait_for(lambda: viewer.subjects(viewer.state()) == BY_SUBJECT[::-1] and viewer.state(), seconds=10)
    check("a second click sorts it the other way", state, viewer.subjects(viewer.state()))
    click_header(window_id, viewer.state(), 2)
    wait_for(lambda: viewer.subjects(viewer.state()) == BY_SUBJECT, seconds=10)


def check_bar(viewer, window_id):
    """The bar below the list drags: the list grows by what the pointer moved."""
    state = viewer.state()
    x, y = (int(n) for n in state["list.at"].split(","))
    height = int(state["list.height"])
    run("xdotool", "windowactivate", "--sync", window_id)
    run("xdotool", "mousemove", str(x + 200), str(y + height + 1), "sleep", "0.3", "mousedown", "1", "sleep", "0.2",
        "mousemove", str(x + 200), str(y + height + 61), "sleep", "0.3", "mouseup", "1")
    grown = wait_for(lambda: int(viewer.state().get("list.height", "0")) > height + 40, seconds=10)
    check("the bar between the list and the preview drags", grown, (height, viewer.state().get("list.height")))


def check_preview(viewer, window_id, shots):
    keys(window_id, "Home")
    state = wait_for(lambda: viewer.shows(focus="103") if "Harbour plans" in viewer.state().get("heading", "")
                     else None, seconds=10) or viewer.state()
    check("Home in the list previews the first message's heading", "Subject: Harbour plans" in state.get("heading", "")
          and "From: Ann Archer <ann@example.org>" in state.get("heading", ""), state)
    check("and its text", state.get("body") == "The harbour plans are ready.\\n", state.get("body"))
    keys(window_id, "Down", "Down", "Down", "Down")
    state = wait_for(lambda: viewer.shows(attachments="2"), seconds=10) or viewer.state()
    check("Down to the message with an attachment lists it: name, type and size",
          state.get("attachment.0", "").startswith("figures.pdf | application/pdf | "), state)
    check("its text is the plain part", state.get("body") == "The figures are attached.", state.get("body"))
    if shots:
        screenshot(window_id, os.path.join(shots, "viewer-windows.png"))
    keys(window_id, "Tab")
    moved = viewer.state().get("focus")
    keys(window_id, "shift+Tab")
    check("Tab leaves the list for the preview, Shift+Tab comes back", moved not in ("103", None)
          and viewer.state().get("focus") == "103", (moved, viewer.state().get("focus")))


def check_pages(viewer, window_id):
    """From the list on: the heading, the tabs (Right: Source), the text, the attachments."""
    keys(window_id, "Tab", "Tab")
    check("Tab goes on to the tabs", viewer.shows(focus="124"), viewer.state().get("focus"))
    keys(window_id, "Right")
    state = wait_for(lambda: viewer.shows(page="source"), seconds=10) or viewer.state()
    stored = MESSAGES[2].decode("latin-1").replace("\r\n", "\\n")
    check("Right shows the Source page: the message as stored", state.get("source") == stored, state.get("source"))
    keys(window_id, "Left", "Tab", "Tab", "Down")
    check("Tab reaches the attachments", viewer.shows(focus="127"), viewer.state().get("focus"))
    keys(window_id, "alt+o")
    window = wait_for(lambda: x_window("^Draft figures - Vantrel Viewer$"), seconds=20)
    check("Alt+O opens the attached message in a window of its own", window,
          run("xdotool", "search", "--name", "Draft"))
    if window:
        attached = Viewer(viewer.probe, "message").state()
        check("which shows its heading and text, the heading with the focus",
              "Subject: Draft figures" in attached.get("heading", "") and attached.get("body") == "The draft, as sent."
              and attached.get("focus") == "120", attached)
        keys(window, "alt+F4")
        check("Alt+F4 closes it alone", wait_for(lambda: not x_window("^Draft figures"), seconds=20)
              and viewer.state().get("title") == "Inbox.dbx - Vantrel Viewer")


def check_search(viewer, window_id):
    # Right after another window closed, Wine under load can leave its keyboard focus where no key
    # reaches the viewer's frame: a click in the list gives it back, and Ctrl+F is pressed again.
    focused = None
    for attempt in range(3):
        if attempt:
            x, y = (int(n) for n in viewer.state().get("list.at", "0,0").split(","))
            run("xdotool", "mousemove", str(x + 40), str(y + 30), "sleep", "0.3", "click", "1")
        keys(window_id, "ctrl+f")
        focused = wait_for(lambda: viewer.shows(focus="102"), seconds=5)
        if focused:
            break
    check("Ctrl+F puts the focus in the search box", focused, viewer.state().get("focus"))
    run("xdotool", "type", "--delay", "40", "harbour")
    state = wait_for(lambda: viewer.shows(count="2 of 5 shown", rows="2"), seconds=30) or viewer.state()
    check("typing harbour narrows the list to 2 of 5", state.get("rows") == "2", state)
    check("the two that speak of the harbour", sorted(viewer.subjects(state)) == ["Harbour plans", "Lunch on Friday"],
          viewer.subjects(state))
    keys(window_id, "Escape")
    state = wait_for(lambda: viewer.shows(count="5 messages", rows="5", search=""), seconds=30) or viewer.state()
    check("Escape empties the search and shows all 5 again", state.get("rows") == "5", state)


def check_saving(viewer, window_id, work):
    folder = os.path.join(work, "saved")
    os.makedirs(folder)
    keys(window_id, "ctrl+s")
    one = wait_for(lambda: x_window("^Save 1 message$"), seconds=20)
    check("Ctrl+S saves the one message chosen, not every one shown", one, run("xdotool", "search", "--name", "Save"))
    if one:
        run("xdotool", "windowactivate", "--sync", one)
        run("xdotool", "key", "Escape")
        wait_for(lambda: not x_window("^Save 1 message$"), seconds=10)
    keys(window_id, "ctrl+shift+s")
    dialog = wait_for(lambda: x_window("^Save 5 messages$"), seconds=20)
    check("Ctrl+Shift+S asks where to save all 5 shown", dialog, run("xdotool", "search", "--name", "Save"))
    if not dialog:
        return
    run("xdotool", "windowactivate", "--sync", dialog)
    run("xdotool", "type", "--delay", "15", windows_path(folder))
    run("xdotool", "key", "Return")
    names = ["mail_%d.eml" % i for i in range(5)]
    wait_for(lambda: all(os.path.exists(os.path.join(folder, name)) for name in names), seconds=30)
    saved = sorted(name for name in os.listdir(folder) if name.endswith(".eml"))
    check("they are saved as numbered .eml files", saved == names, saved)
    same = [open(os.path.join(folder, name), "rb").read() == MESSAGES[i] for i, name in enumerate(names)
            if name in saved]
    check("byte for byte", same == [True] * 5, same)


def check_store(program, probe, work):
    """A folder of mailboxes opens as a store: its mailboxes listed beside the list."""
    store = os.path.join(work, "store")
    os.makedirs(store)
    write_mailbox(os.path.join(store, "Inbox.dbx"), MESSAGES[:3])
    write_mailbox(os.path.join(store, "Sent Items.dbx"), MESSAGES[3:])
    process = subprocess.Popen([WINE, program, windows_path(store)], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        viewer = Viewer(probe)
        state = wait_for(lambda: viewer.shows(title="store - Vantrel Viewer", mailboxes="shown", rows="3"),
                         seconds=60) or viewer.state()
        check("a folder opens as a store: its mailboxes shown, the first one's 3 messages listed",
              state.get("rows") == "3", state)
    finally:
        window_id = x_window("^store - Vantrel Viewer$")
        if window_id:
            keys(window_id, "alt+F4")
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()


# A subject of 300 KB without a space and a body of soft line breaks, 1.5 MB of source.
HOSTILE = message(b"Mallory <mallory@example.org>", b"W" * 300000, b"17", b"=\r\n" * 500000 + b"end\r\n",
                  b"Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n")
PLACEMENT = "HKCU\\Software\\Vantrel\\Viewer"


def placement_size():
    """The width and height of the normal place that the registry keeps; None without one."""
    kept = subprocess.run([WINE, "reg", "query", PLACEMENT, "/v", "Placement"], capture_output=True, text=True,
                          errors="replace").stdout.split()
    data = bytes.fromhex(kept[kept.index("REG_BINARY") + 1]) if "REG_BINARY" in kept else b""
    if len(data) != 44:
        return None
    left, top, right, bottom = struct.unpack_from("<iiii", data, 28)
    return right - left, bottom - top


def fits(box, area):
    """Whether "left,top,width,height" `box` is no larger than `area`."""
    width, height = (int(n) for n in box.split(",")[2:])
    area_width, area_height = (int(n) for n in area.split(",")[2:])
    return width <= area_width and height <= area_height


def check_hostile(program, probe, work):
    """A place saved 32,767 pixels wide, as an earlier version saved it after a long subject; a
    message whose subject and source are too large to show whole."""
    wide = struct.pack("<IIIiiiiiiii", 44, 0, 1, -1, -1, -1, -1, -1994, 87, -1994 + 32767, 767)
    subprocess.run([WINE, "reg", "add", PLACEMENT, "/v", "Placement", "/t", "REG_BINARY", "/d", wide.hex(), "/f"],
                   capture_output=True)
    mailbox = os.path.join(work, "hostile", "Hostile.dbx")
    os.makedirs(os.path.dirname(mailbox))
    write_mailbox(mailbox, [HOSTILE])
    process = subprocess.Popen([WINE, program, windows_path(mailbox)], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window_id = wait_for(lambda: x_window("^Hostile.dbx - Vantrel Viewer$"), seconds=60)
        viewer = Viewer(probe)
        wait_for(lambda: viewer.shows(rows="1"), seconds=30)
        if window_id:
            keys(window_id, "Home")
        state = wait_for(lambda: viewer.shows(rows="1") if "Subject: WWW" in viewer.state().get("heading", "")
                         else None, seconds=30) or viewer.state()
        area = state.get("workarea", "0,0,0,0")
        check("a place saved wider than the screen is fitted to it",
              window_id and fits(state.get("window", "0,0,99999,0"), area), (state.get("window"), area))
        subject = state.get("heading", "").split("Subject: ")[-1]
        check("a subject of 300 KB shows its first 1,000 characters and an ellipsis",
              subject == "W" * 1000 + "\u2026", len(subject))
        keys(window_id, "Tab", "Tab", "Right")
        state = wait_for(lambda: viewer.shows(page="source"), seconds=10) or viewer.state()
        pages = re.fullmatch(r"Page 1 of (\d+) of the source \(1\.\d MB\)", state.get("source.page", ""))
        check("its source shows a page at a time", pages and int(pages.group(1)) > 20
              and state.get("source", "").startswith("From: Mallory"), state.get("source.page"))
        keys(window_id, "alt+n")
        turned = wait_for(lambda: viewer.state().get("source.page", "").startswith("Page 2 of "), seconds=10)
        check("Alt+N shows the next page", turned, viewer.state().get("source.page"))
        keys(window_id, "alt+F4")
        process.wait(timeout=60)
        size = placement_size()
        check("the place it keeps fits the screen", size is not None and fits("0,0,%d,%d" % size, area), (size, area))
    finally:
        if process.poll() is None:
            process.kill()


def drive(program, probe, work, shots):
    mailbox = os.path.join(work, "mail", "Inbox.dbx")
    write_mailbox(mailbox, MESSAGES)
    process = subprocess.Popen([WINE, program, windows_path(mailbox)], cwd=work, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window_id = wait_for(lambda: x_window("^Inbox.dbx - Vantrel Viewer$"), seconds=60)
        check("the viewer shows, titled Inbox.dbx - Vantrel Viewer", window_id,
              run("xdotool", "search", "--name", "Vantrel"))
        if not window_id:
            return
        viewer = Viewer(probe)
        check_rows(viewer)
        check_sorting(viewer, window_id)
        check_preview(viewer, window_id, shots)
        check_bar(viewer, window_id)
        check_pages(viewer, window_id)
        check_search(viewer, window_id)
        check_saving(viewer, window_id, work)
        keys(window_id, "alt+F4")
        try:
            code = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            code = None
        check("Alt+F4 ends the viewer, with exit code 0", code == 0, code)
        kept = subprocess.run([WINE, "reg", "query", "HKCU\\Software\\Vantrel\\Viewer"], capture_output=True,
                              text=True, errors="replace").stdout
        check("it remembers its place and columns in the registry", "Placement" in kept and "Columns" in kept, kept)
    finally:
        if process.poll() is None:
            process.kill()


def main():
    program, probe, version = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    shots = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--shots" else ""
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed (scripts/install-deps.sh installs it)" % tool)
            return 77
    if not os.environ.get("WINEPREFIX"):
        print("SKIP: no WINEPREFIX (tests/windows/run.sh makes one)")
        return 77
    work = tempfile.mkdtemp(prefix="vantrel-viewer-")
    os.makedirs(os.path.join(work, "mail"))
    server = start_x()
    # A prefix of its own, whose Wine server starts on this X server.
    prefix = os.path.join(work, "prefix")
    subprocess.run(["cp", "-a", os.environ["WINEPREFIX"], prefix], check=True)
    os.environ["WINEPREFIX"] = prefix
    manager = start_window_manager()
    check("the window manager runs", manager is not None)
    try:
        check_version(program, version)
        drive(program, probe, work, shots)
        check_store(program, probe, work)
        check_hostile(program, probe, work)
    finally:
        if manager is not None:
            manager.terminate()
        subprocess.run([shutil.which("wineserver") or "/usr/lib/wine/wineserver", "-k"], stderr=subprocess.DEVNULL)
        server.terminate()
        shutil.rmtree(work, ignore_errors=True)
    failed = RESULTS.count(False)
    print("viewer under Wine: %d checks passed, %d failed" % (RESULTS.count(True), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
