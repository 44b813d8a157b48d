#!/usr/bin/env python3
"""The main window asks X11 window managers for the dark title bar.

Starts a private X server (Xvfb), runs the program on it with a fresh data folder and reads
the window property _GTK_THEME_VARIANT back with xprop; it must be the UTF-8 string "dark".

Usage: title_bar.py --app <kestrane>
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from e2e_support import Failure, start_private_x_server

TIMEOUT = 60  # seconds; the program under test runs with sanitizers


def fail(text):
    print(f"title-bar: {text}", file=sys.stderr)
    sys.exit(1)


def window_ids(env):
    out = subprocess.run(["xdotool", "search", "--name", "^Kestrane$"], env=env,
                         capture_output=True, text=True).stdout
    return out.split()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xprop", "xdotool"):
        if not shutil.which(tool):
            fail(f"{tool} is missing (scripts/install-deps installs it)")

    try:
        xvfb, display = start_private_x_server("1280x900x24")
    except Failure as failure:
        fail(str(failure))
    work = tempfile.mkdtemp(prefix="kestrane-title-bar-")
    env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=work, QT_QPA_PLATFORM="xcb",
               KESTRANE_NO_TRACE="1")
    env.pop("WAYLAND_DISPLAY", None)
    app = subprocess.Popen([args.app], env=env, stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(work, "app.log"), "w"))
    try:
        deadline = time.monotonic() + TIMEOUT
        found = {}
        while time.monotonic() < deadline and app.poll() is None:
            for wid in window_ids(env):
                prop = subprocess.run(["xprop", "-id", wid, "_GTK_THEME_VARIANT"], env=env,
                                      capture_output=True, text=True).stdout.strip()
                found[wid] = prop
                if prop == '_GTK_THEME_VARIANT(UTF8_STRING) = "dark"':
                    print(f"title-bar: window {wid} asks for the dark variant")
                    return 0
            time.sleep(0.2)
        if app.poll() is not None:
            fail(f"the program ended early with {app.returncode}; see {work}/app.log")
        fail(f"no window with _GTK_THEME_VARIANT = \"dark\"; windows seen: {found}")
    finally:
        app.kill()
        app.wait()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
