"""The window on a real X server under openbox: read through the accessibility bus, driven
with xdotool. Run by run.sh inside a D-Bus session of its own; prints one line per check and
closes with the count of checks passed and failed."""

import os
import struct
import subprocess
import sys
import time

PROGRAM, WORK = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from desktop_session import RESULTS, check, run, start_window_manager, start_x, wait_for  # noqa: E402


def write_mailbox(path):
    """A small mailbox: two messages, the first of two chunks."""
    data = bytearray(40_000)
    struct.pack_into("<I", data, 0, 0xFE12ADCF)

    def chunk(at, nxt, text):
        struct.pack_into("<IIII", data, at, at, 512, len(text), nxt)
        data[at + 16:at + 16 + len(text)] = text

    chunk(1000, 2000, b"Subject: one\r\n\r\nfirst part|")
    chunk(2000, 0, b"second part")
    chunk(3000, 0, b"Subject: two\r\n\r\nbody")
    with open(path, "wb") as out:
        out.write(data)


def fake_link_opener():
    """xdg-open that only records what it was asked to open."""
    folder = os.path.join(WORK, "bin")
    os.makedirs(folder)
    log = os.path.join(WORK, "opened.txt")
    script = os.path.join(folder, "xdg-open")
    with open(script, "w") as out:
        out.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % log)
    os.chmod(script, 0o755)
    return folder, log


def tree(node, depth=0, found=None):
    found = [] if found is None else found
    actions = []
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    found.append((node.getRoleName(), node.name, actions, node))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            tree(child, depth + 1, found)
    return found


def find_app(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "vantrel":
            return app
    return None


def check_screen_reader_view(pyatspi, log):
    app = wait_for(lambda: find_app(pyatspi))
    check("the window is on the accessibility bus", app is not None)
    if app is None:
        return
    nodes = tree(app)
    for role, name, actions, _ in nodes:
        print("      %-14s %-45r %s" % (role, name, actions))
    by_name = {name: (role, actions, node) for role, name, actions, node in nodes}
    check("the window is a window, not a filler",
          any(role in ("window", "frame", "dialog") and name == "Vantrel 1.1" for role, name, _, _ in nodes)
          and not any(role == "filler" and name == "Vantrel 1.1" for role, name, _, _ in nodes))
    for link in ("https://vantrel.example", "rescue@vantrel.example", "Vantrel logo: opens the web site"):
        role, actions, _ = by_name.get(link, (None, [], None))
        check("%s is a link that can be pressed" % link, role == "link" and "Press" in actions, (role, actions))
    check("the closed envelope has a name", by_name.get("Closed envelope", ("",))[0] in ("image", "icon"))
    check("the progress bar has a name",
          by_name.get("Progress of the current phase", ("",))[0] == "progress bar")
    check("Scan is a push button", by_name.get("Scan", ("",))[0] == "push button")
    _, _, web = by_name.get("https://vantrel.example", (None, [], None))
    if web is not None:
        web.queryAction().doAction(0)
        opened = wait_for(lambda: os.path.exists(log) and open(log).read().strip(), seconds=10)
        check("pressing the web link opens its page", opened == "https://vantrel.example/index.html", opened)


def step_text(pyatspi):
    app = find_app(pyatspi)
    if app is None:
        return ""
    for role, name, _, _ in tree(app):
        if role == "label" and "recovered" in (name or ""):
            return name
    return ""


def visible_popups():
    """Windows on screen that no window manager frames: menus, tooltips, completion lists."""
    popups = []
    for line in run("xwininfo", "-root", "-children").splitlines():
        words = line.split()
        if not words or not words[0].startswith("0x") or '"Openbox"' in line:
            continue
        info = run("xwininfo", "-id", words[0])
        if "Map State: IsViewable" in info and "Override Redirect State: yes" in info:
            popups.append(line.strip())
    return popups


def main():
    server = start_x()
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stderr=subprocess.DEVNULL)
    check("the X server answers", wait_for(lambda: run("xprop", "-root", "_NET_SUPPORTED") != "", 30))
    manager = start_window_manager()
    managed = manager is not None
    check("the window manager runs", managed)
    if not managed:
        return
    bin_folder, log = fake_link_opener()
    mailbox_folder = os.path.join(WORK, "mail")
    os.makedirs(mailbox_folder)
    mailbox = os.path.join(mailbox_folder, "Inbox.dbx")
    write_mailbox(mailbox)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
               PATH=bin_folder + os.pathsep + os.environ["PATH"])
    window = subprocess.Popen([PROGRAM], env=env, cwd=WORK, stderr=subprocess.DEVNULL)
    window_id = wait_for(lambda: run("xdotool", "search", "--onlyvisible", "--name", "^Vantrel 1.1$"))
    check("the window shows", bool(window_id))
    check("nothing else is on screen yet", not visible_popups(), visible_popups())
    if not window_id:
        return
    window_id = window_id.splitlines()[0]

    # Read once the window manager has taken the window in.
    allowed = wait_for(lambda: (lambda text: text if "ACTION" in text else "")(
        run("xprop", "-id", window_id, "_NET_WM_ALLOWED_ACTIONS")))
    check("the window can be minimised", "MINIMIZE" in allowed, allowed)
    check("the window cannot be maximised or resized",
          "MAXIMIZE" not in allowed and "RESIZE" not in allowed, allowed)
    run("xdotool", "key", "--window", window_id, "super+Up")
    check("its size stays 452 x 273", "452x273" in run("xdotool", "getwindowgeometry", window_id))

    import pyatspi
    check_screen_reader_view(pyatspi, log)

    # Alt+S, the path typed into the dialog, Enter: the completion list must go with the dialog.
    def open_dialog():
        run("xdotool", "windowactivate", "--sync", window_id)
        wait_for(lambda: run("xdotool", "getactivewindow") == window_id, seconds=5)
        run("xdotool", "key", "--clearmodifiers", "alt+s")
        return wait_for(lambda: [w for w in run("xdotool", "search", "--onlyvisible", "--pid", str(window.pid),
                                                 "--name", ".").splitlines() if w != window_id], seconds=5)

    dialog = open_dialog()
    check("Alt+S opens the open dialog", bool(dialog))
    time.sleep(0.5)
    run("xdotool", "type", "--delay", "20", mailbox)
    time.sleep(0.5)
    run("xdotool", "key", "Return")
    final = wait_for(lambda: step_text(pyatspi))
    check("the run ends with the final line", final.startswith("2 messages from 2 has been successfully "
                                                                "recovered into Inbox"), final)
    check("the messages are in a folder beside the mailbox",
          sorted(os.listdir(os.path.join(mailbox_folder, "Inbox"))) == ["mail_0.eml", "mail_1.eml",
                                                                        "vantrel-run.json"])
    time.sleep(0.5)
    popups = visible_popups()
    check("no completion list is left on screen", not popups, popups)
    run("xdotool", "key", "--clearmodifiers", "alt+F4")
    try:
        window.wait(timeout=10)
        ended = True
    except subprocess.TimeoutExpired:
        window.kill()
        ended = False
    check("Alt+F4 ends the program", ended)
    manager.terminate()
    server.terminate()


if __name__ == "__main__":
    try:
        main()
    finally:
        passed = sum(RESULTS)
        print("%d passed, %d failed" % (passed, len(RESULTS) - passed))
        sys.exit(0 if RESULTS and all(RESULTS) else 1)
