"""What the desktop tests share: an X server of their own, a window manager on it, and the
checks they print. Each check prints one line; RESULTS keeps them for the summary."""

import os
import subprocess
import time

RESULTS = []


def check(name, holds, detail=""):
    RESULTS.append(bool(holds))
    print(("ok    " if holds else "FAIL  ") + name + ("" if holds else "  " + repr(detail)), flush=True)


def wait_for(probe, seconds=20.0, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(step)
    return probe()


def run(*words):
    return subprocess.run(list(words), capture_output=True, text=True).stdout.strip()


def start_x():
    """Xvfb on the first free display, which becomes this process's DISPLAY."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(read_end, 16)
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    return server


def start_window_manager():
    """openbox, once it manages the screen; None when it would not start."""
    for _ in range(3):  # a server that has only just begun may still turn the first client away
        manager = subprocess.Popen(["openbox", "--sm-disable"], stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
                 or manager.poll() is not None, 40)
        if manager.poll() is None and "window id" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"):
            return manager
        if manager.poll() is None:
            manager.terminate()
        time.sleep(1)
    return None
