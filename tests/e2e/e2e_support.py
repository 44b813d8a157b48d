"""Pieces shared by the end-to-end drivers."""
import os
import subprocess
import time


class Failure(Exception):
    """A step of the run did not hold."""


def logger(tag):
    """A log function whose lines start with `tag` and the time."""
    def log(text):
        print(f"[{tag} {time.strftime('%H:%M:%S')}] {text}", flush=True)
    return log


def wait_for(what, check, timeout, interval=0.1, retry_errors=False):
    """Calls `check` until it gives a true value and returns that value. With `retry_errors`
    an error other than Failure counts as "not yet" (a tree read while widgets are replaced)."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = check()
        except Failure:
            raise
        except Exception:
            if not retry_errors:
                raise
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def start_private_x_server(size, log=subprocess.DEVNULL):
    """A private Xvfb on a display it picks itself (-displayfd), so stale lock files or
    sockets of servers that died long ago never stand in the way. Returns the process and
    the display name; raises Failure when it does not start."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        xvfb.wait()
        raise Failure("the X server did not start")
    return xvfb, f":{number.decode()}"
