"""The viewer on a real X server under openbox: opened on a mailbox built here, read through the
accessibility bus, driven with xdotool. Prints one line per check and ends with the counts."""

import base64
import email
import email.policy
import os
import struct
import subprocess
import sys
import time

PROGRAM, WORK, CORPUS = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from desktop_session import RESULTS, check, run, start_window_manager, start_x, wait_for  # noqa: E402

PAYLOAD = bytes(range(256)) * 40 + b"the end"
KNOWN_LINE = "Il était une fois à Sète, le 14 juillet."

MESSAGES = [
    b"From: Ann <ann@example.org>\r\nTo: bea@example.org\r\nSubject: Menu\r\n"
    b"Date: Wed, 14 May 2003 12:30:00 +0000\r\n\r\nSoup of the day.\r\n",
    b"From: Carl <carl@example.org>\r\nTo: bea@example.org\r\nSubject: Zebra crossing\r\n"
    b"Date: Mon, 02 Jan 2006 08:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    b"Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
    b"--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    + KNOWN_LINE.encode("utf-8").replace(b"\xc3\xa9", b"=C3=A9").replace(b"\xc3\xa0", b"=C3=A0")
    .replace(b"\xc3\xa8", b"=C3=A8") + b"\r\n"
    b"--b1\r\nContent-Type: application/octet-stream; name=\"report.bin\"\r\n"
    b"Content-Disposition: attachment; filename=\"report.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    + base64.encodebytes(PAYLOAD).replace(b"\n", b"\r\n") + b"--b1--\r\n",
    b"From: Dora <dora@example.org>\r\nTo: bea@example.org\r\nSubject: Lunch\r\n\r\nSee you.\r\n",
]


def write_mailbox(path):
    data = bytearray(0x1000)
    struct.pack_into("<I", data, 0, 0xFE12ADCF)
    for message in MESSAGES:
        pieces = [message[i:i + 512] for i in range(0, len(message), 512)]
        start = len(data)
        for i, piece in enumerate(pieces):
            at = start + i * 528
            nxt = at + 528 if i + 1 < len(pieces) else 0
            chunk = bytearray(528)
            struct.pack_into("<IIII", chunk, 0, at, 512, len(piece), nxt)
            chunk[16:16 + len(piece)] = piece
            data += chunk
    with open(path, "wb") as out:
        out.write(data)


def tree(node, found=None):
    found = [] if found is None else found
    found.append(node)
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            tree(child, found)
    return found


def find_app(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name in ("vantrel-view", "Vantrel Viewer"):
            return app
    return None


def named(app, name, role=None):
    for node in tree(app):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def label_text(app, name):
    node = named(app, name)
    if node is None:
        return ""
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return node.description or ""


def count_label(app):
    """The status bar's count, as a screen reader reads the label: its text is its name."""
    for node in tree(app):
        words = (node.name or "").split()
        if node.getRoleName() == "label" and words and words[-1] in ("message", "messages", "shown"):
            return node.name
    return ""


def rows(app):
    table = named(app, "Messages")
    try:
        return table.queryTable().nRows if table is not None else -1
    except NotImplementedError:
        return -1


def selected_subjects(app):
    """The subjects of the rows the list shows as chosen."""
    table = named(app, "Messages")
    try:
        cells = table.queryTable() if table is not None else None
        return [cells.getAccessibleAt(row, 2).name for row in cells.getSelectedRows()] if cells else []
    except (NotImplementedError, AttributeError):
        return []


def cell_names(app, row):
    """What a screen reader hears of row `row`'s From, Subject and attachments cells."""
    table = named(app, "Messages")
    try:
        cells = table.queryTable() if table is not None else None
        return [cells.getAccessibleAt(row, column).name for column in (1, 2, 5)] if cells else []
    except (NotImplementedError, AttributeError):
        return []


def save_attachment(app, folder):
    button = wait_for(lambda: named(app, "Save attachment...", "push button"))
    check("the attachment can be saved", button is not None)
    if button is None:
        return
    button.queryAction().doAction(0)
    dialog = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "Save the attachment into"))
    check("a folder is asked for", bool(dialog))
    time.sleep(0.5)
    run("xdotool", "key", "--clearmodifiers", "ctrl+a")
    run("xdotool", "type", "--delay", "15", folder)
    run("xdotool", "key", "Return")
    saved = os.path.join(folder, "report.bin")
    wait_for(lambda: os.path.exists(saved), 10)
    expected = email.message_from_bytes(MESSAGES[1], policy=email.policy.default)
    part = [p for p in expected.walk() if p.get_filename() == "report.bin"][0]
    got = open(saved, "rb").read() if os.path.exists(saved) else b""
    check("the saved attachment is the payload byte for byte", got == part.get_content() == PAYLOAD, len(got))


def exercise(pyatspi, window_id, folder):
    app = wait_for(lambda: find_app(pyatspi))
    check("the viewer is on the accessibility bus", app is not None)
    if app is None:
        return
    for name in ("Messages", "Search", "Message", "Source"):
        check("the pane %r has its name" % name, named(app, name) is not None)
    check("the list shows every message", wait_for(lambda: rows(app) == 3) is True, rows(app))
    check("the status bar counts them", wait_for(lambda: count_label(app) == "3 messages"), count_label(app))
    check("the list names senders and marks attachments in words",
          wait_for(lambda: cell_names(app, 1) == ["Carl", "Zebra crossing", "has attachments"]), cell_names(app, 1))
    check("the first message is chosen and shown as the mailbox opens",
          wait_for(lambda: selected_subjects(app) == ["Menu"] and "Soup of the day." in label_text(app, "Message")),
          (selected_subjects(app), label_text(app, "Message")[:200]))
    run("xdotool", "key", "--clearmodifiers", "ctrl+f")
    run("xdotool", "type", "--delay", "20", "sete")
    check("a search narrows the rows", wait_for(lambda: rows(app) == 1) is True, rows(app))
    check("the status bar says how many are shown",
          wait_for(lambda: count_label(app) == "1 of 3 shown"), count_label(app))
    check("a search that hides the message shown chooses and shows the one found",
          wait_for(lambda: selected_subjects(app) == ["Zebra crossing"] and KNOWN_LINE in label_text(app, "Message")),
          (selected_subjects(app), label_text(app, "Message")[:200]))
    run("xdotool", "key", "Escape")
    check("Esc clears the search and lists every message again", wait_for(lambda: rows(app) == 3) is True, rows(app))
    check("the message found stays chosen and shown once the search is cleared",
          wait_for(lambda: selected_subjects(app) == ["Zebra crossing"] and KNOWN_LINE in label_text(app, "Message")),
          (selected_subjects(app), label_text(app, "Message")[:200]))
    run("xdotool", "key", "--clearmodifiers", "ctrl+s")
    one = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Save 1 message$"))
    check("Ctrl+S saves the one message chosen, not every one shown", bool(one))
    if one:
        run("xdotool", "key", "Escape")
        wait_for(lambda: not run("xdotool", "search", "--onlyvisible", "--name", "^Save 1 message$"))
    save_attachment(app, folder)


def check_corpus(pyatspi):
    """Every corpus mailbox opens with as many rows as it has messages."""
    for name in sorted(os.listdir(CORPUS)):
        if not name.endswith(".dbx"):
            continue
        expected = sum(1 for line in open(os.path.join(CORPUS, name[:-4] + ".md5")) if line.strip())
        viewer = subprocess.Popen([PROGRAM, os.path.join(CORPUS, name)], env=ENV, cwd=WORK,
                                  stderr=subprocess.DEVNULL)
        app = wait_for(lambda: find_app(pyatspi))
        got = wait_for(lambda: app is not None and rows(app) == expected and expected) if app else 0
        check("%s lists its %d messages" % (name, expected), got == expected, rows(app) if app else None)
        viewer.terminate()
        viewer.wait(10)
        wait_for(lambda: find_app(pyatspi) is None, 10)


def main():
    global ENV
    server = start_x()
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)
    manager = start_window_manager()
    check("the window manager runs", manager is not None)
    if manager is None:
        return
    mailbox = os.path.join(WORK, "Inbox.dbx")
    write_mailbox(mailbox)
    before = open(mailbox, "rb").read()
    folder = os.path.join(WORK, "saved")
    os.makedirs(folder)
    ENV = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=os.path.join(WORK, "config"))
    import pyatspi
    viewer = subprocess.Popen([PROGRAM, mailbox], env=ENV, cwd=WORK, stderr=subprocess.DEVNULL)
    window_id = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Inbox.dbx - Vantrel Viewer$"))
    check("the window shows with the mailbox's name in its title", bool(window_id))
    if window_id:
        run("xdotool", "windowactivate", "--sync", window_id.split()[0])
        exercise(pyatspi, window_id, folder)
        run("xdotool", "key", "--clearmodifiers", "alt+F4")
    check("the viewer ends when closed", wait_for(lambda: viewer.poll() is not None, 10) and viewer.returncode == 0,
          viewer.poll())
    if viewer.poll() is None:
        viewer.kill()
    check("the mailbox is unchanged", open(mailbox, "rb").read() == before)
    if CORPUS and os.path.isdir(CORPUS):
        check_corpus(pyatspi)
    else:
        print("skip  the corpus is not there")
    manager.terminate()
    server.terminate()


if __name__ == "__main__":
    main()
    passed = sum(RESULTS)
    print("%d checks passed, %d failed" % (passed, len(RESULTS) - passed))
    sys.exit(0 if RESULTS and all(RESULTS) else 1)
