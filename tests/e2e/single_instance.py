#!/usr/bin/env python3
"""End-to-end run of one running program per data folder, with the real program.

Starts its own X server (Xvfb) and runs the program with private data folders:
  - a second start on the same folder exits 0 at once without writing a file, and the
    first program's window comes forward (raised above another window, focused) and notes
    the request in its start-up log;
  - a program on another data folder runs beside it;
  - after the first is killed (SIGKILL), its lock does not block the next start;
  - when the running program is frozen (SIGSTOP), a later start says so and ends when the
    user declines, leaves the lock alone, and starts beside it when the user insists.
Screenshots go to the artifacts folder.

Usage: single_instance.py --app <kestrane> --artifacts <dir> --scripts <scripts dir>
"""
import argparse
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from e2e_support import Failure, logger, start_private_x_server, wait_for as shared_wait_for

STEP_TIMEOUT = 60  # seconds; the program under test runs with sanitizers
SECOND_START_LIMIT = 3.0  # seconds a deferring start may take, sanitizers included
OWNER_ANSWER_TIMEOUT = 5.0  # the program's wait before it calls the running one frozen
BOX_TITLE = "Kestrane 没有响应"


log = logger("single-instance")


def wait_for(what, check, timeout=STEP_TIMEOUT, interval=0.1):
    return shared_wait_for(what, check, timeout, interval)


def xdo(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True).stdout.split()


def stacking_top_first():
    """Top-level windows by name, topmost first, as the X server stacks them."""
    out = subprocess.run(["xwininfo", "-root", "-children"], check=True, capture_output=True, text=True).stdout
    names = []
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("0x") and '"' in line:
            names.append((int(line.split()[0], 16), line.split('"')[1]))
    return names


class Folder:
    """One private data folder ($XDG_DATA_HOME) with the program's files in it."""

    def __init__(self, root, name):
        self.home = os.path.join(root, name)
        os.makedirs(self.home)
        self.app = os.path.join(self.home, "Kestrane")
        self.boot_log = os.path.join(self.app, "KestraneQt", "boot.log")
        self.lock = os.path.join(self.app, "kestrane.lock")

    def log_lines(self):
        try:
            with open(self.boot_log, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def snapshot(self):
        """Every file with its contents' hash and its modification time."""
        files = {}
        for folder, _, names in os.walk(self.home):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                files[os.path.relpath(path, self.home)] = (digest, os.stat(path).st_mtime_ns)
        return files

    def lock_pid(self):
        with open(self.lock) as f:
            return int(f.readline())


class Run:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="ks-single-")
        self.runtime = os.path.join(self.work, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.procs = []
        self.shots = 0

    def env(self, folder):
        env = dict(os.environ)
        env.update(XDG_DATA_HOME=folder.home, XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="xcb",
                   QT_ACCESSIBILITY="0")
        env.pop("KESTRANE_NO_BOOTLOG", None)
        return env

    def start(self, folder, label):
        out = open(os.path.join(self.args.artifacts, f"app-{label}.log"), "w")
        proc = subprocess.Popen([self.args.app], env=self.env(folder), stdout=out, stderr=subprocess.STDOUT)
        self.procs.append(proc)
        log(f"started {label} (pid {proc.pid})")
        return proc

    def window_of(self, proc):
        """The program's main window, once it is on screen."""
        def find():
            if proc.poll() is not None:
                raise Failure(f"pid {proc.pid} ended early with status {proc.returncode}")
            ids = xdo("search", "--onlyvisible", "--pid", proc.pid, "--name", "^Kestrane$")
            return ids[0] if ids else None
        return int(wait_for(f"the window of pid {proc.pid}", find))

    def start_running(self, folder, label):
        proc = self.start(folder, label)
        window = self.window_of(proc)
        wait_for("'show ok' in the start-up log", lambda: folder.log_lines().count("show ok") > 0)
        return proc, window

    def shot(self, label):
        self.shots += 1
        raw = os.path.join(self.work, "shot.xwd")
        path = os.path.join(self.args.artifacts, f"{self.shots:02d}-{label}.png")
        # A picture is for the reader of a failure, never a reason for one: a window that
        # goes away while the screen is read spoils that try only.
        for _ in range(3):
            with open(raw, "wb") as f:
                if subprocess.run(["xwd", "-root", "-silent"], stdout=f, stderr=subprocess.DEVNULL).returncode == 0:
                    subprocess.run([sys.executable, os.path.join(self.args.scripts, "xwd-to-png.py"), raw, path])
                    return
            time.sleep(0.2)
        log(f"no picture for {label}")

    def cover_with_other_window(self):
        """Another program's window over everything, holding the keyboard focus."""
        other = subprocess.Popen(["xlogo", "-geometry", "1600x1000+0+0"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.procs.append(other)
        window = int(wait_for("the other window", lambda: (xdo("search", "--onlyvisible", "--class", "xlogo")
                                                           or [None])[0]))
        xdo("windowraise", window)
        xdo("windowfocus", window)
        wait_for("the other window to hold the focus", lambda: xdo("getwindowfocus") == [str(window)])
        return other, window

    def timed_start(self, folder, label):
        start = time.monotonic()
        proc = self.start(folder, label)
        try:
            code = proc.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{label} did not end")
        return code, time.monotonic() - start

    # -----------------------------------------------------------------------------------

    def second_start_brings_the_first_forward(self):
        self.one = Folder(self.work, "one")
        self.first, self.first_window = self.start_running(self.one, "first")
        other, other_window = self.cover_with_other_window()
        self.shot("first-covered")
        before = self.one.snapshot()
        log_before = self.one.log_lines()

        code, took = self.timed_start(self.one, "second")
        if code != 0:
            raise Failure(f"the second start ended with status {code}")
        if took > SECOND_START_LIMIT:
            raise Failure(f"the second start took {took:.1f} s")
        log(f"the second start ended with 0 after {took:.2f} s")

        wait_for("the first window to take the focus", lambda: xdo("getwindowfocus") == [str(self.first_window)], 5)
        order = [w for w, _ in stacking_top_first()]
        if order.index(self.first_window) > order.index(other_window):
            raise Failure("the first window was not raised above the other window")
        wait_for("the request in the first program's log",
                 lambda: self.one.log_lines() == log_before + ["show on request"], 5)
        after = self.one.snapshot()
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        if changed != [os.path.join("Kestrane", "KestraneQt", "boot.log")]:
            raise Failure(f"files changed besides the first program's log line: {changed}")
        if self.first.poll() is not None:
            raise Failure("the first program ended")
        self.shot("first-forward")
        other.kill()

    def another_folder_runs_beside(self):
        two = Folder(self.work, "two")
        proc, _ = self.start_running(two, "other-folder")
        time.sleep(0.5)
        if self.first.poll() is not None or proc.poll() is not None:
            raise Failure("the two programs did not run side by side")
        if two.lock_pid() != proc.pid or self.one.lock_pid() != self.first.pid:
            raise Failure("each folder's lock should name its own program")
        self.shot("two-folders")
        proc.terminate()
        proc.wait(timeout=STEP_TIMEOUT)

    def killed_program_does_not_block(self):
        self.first.send_signal(signal.SIGKILL)
        self.first.wait()
        if not os.path.exists(self.one.lock):
            raise Failure("a killed program should leave its lock behind for this check")
        self.first, self.first_window = self.start_running(self.one, "after-kill")
        if self.one.lock_pid() != self.first.pid:
            raise Failure("the lock was not taken over from the killed program")
        log("a start after SIGKILL took the lock over")
        # And it is found by later starts.
        code, took = self.timed_start(self.one, "second-after-kill")
        if code != 0 or took > SECOND_START_LIMIT:
            raise Failure(f"a start after the takeover ended with {code} after {took:.1f} s")

    def frozen_program_is_not_overridden(self):
        self.first.send_signal(signal.SIGSTOP)
        try:
            before = self.one.snapshot()
            for choice, label in (("Return", "frozen-declined"), ("alt+y", "frozen-started")):
                proc = self.start(self.one, label)
                box = int(wait_for("the question about the frozen program", lambda: (xdo(
                    "search", "--onlyvisible", "--pid", proc.pid, "--name", BOX_TITLE) or [None])[0],
                    OWNER_ANSWER_TIMEOUT + STEP_TIMEOUT))
                time.sleep(0.5)
                self.shot(label + "-question")
                xdo("windowfocus", box)
                time.sleep(0.2)
                xdo("key", choice)
                if choice == "Return":
                    code = proc.wait(timeout=STEP_TIMEOUT)
                    if code != 0:
                        raise Failure(f"declining ended with status {code}")
                    if self.one.snapshot() != before:
                        raise Failure("a start that declined changed files in the data folder")
                    log("declining left the folder untouched and ended with 0")
                else:
                    self.window_of(proc)
                    if self.one.lock_pid() != self.first.pid:
                        raise Failure("the frozen program's lock was taken away")
                    self.shot(label)
                    log("starting anyway opened a window and left the lock with its owner")
                    proc.terminate()
                    proc.wait(timeout=STEP_TIMEOUT)
        finally:
            self.first.send_signal(signal.SIGCONT)
        code, took = self.timed_start(self.one, "second-after-thaw")
        if code != 0 or took > SECOND_START_LIMIT:
            raise Failure(f"a start after the thaw ended with {code} after {took:.1f} s")

    def cleanup(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def start_x_server(artifacts):
    """A private X server, ready for input."""
    xvfb, display = start_private_x_server("1920x1080x24", open(os.path.join(artifacts, "xvfb.log"), "w"))
    os.environ["DISPLAY"] = display
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if subprocess.run(["xdotool", "getmouselocation"], capture_output=True).returncode == 0:
            return xvfb
        time.sleep(0.05)
    xvfb.kill()
    xvfb.wait()
    raise Failure("the X server did not start")


def main():
    parser = argparse.ArgumentParser()
    for name in ("--app", "--artifacts", "--scripts"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.artifacts, ignore_errors=True)
    os.makedirs(args.artifacts)
    for tool in ("Xvfb", "xdotool", "xwd", "xwininfo", "xlogo"):
        if not shutil.which(tool):
            print(f"single-instance: {tool} is missing (scripts/install-deps installs it)", file=sys.stderr)
            return 1
    xvfb = start_x_server(args.artifacts)
    run = Run(args)
    try:
        for step in (run.second_start_brings_the_first_forward, run.another_folder_runs_beside,
                     run.killed_program_does_not_block, run.frozen_program_is_not_overridden):
            log(step.__name__.replace("_", " "))
            step()
        log("all steps passed")
        return 0
    except Failure as e:
        log(f"FAILED: {e}")
        try:
            run.shot("failure")
        except Exception:
            pass
        return 1
    finally:
        run.cleanup()
        xvfb.kill()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
