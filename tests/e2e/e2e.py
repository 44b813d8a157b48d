#!/usr/bin/env python3
"""End-to-end run of the real program, used the way a person uses it.

Started by run_e2e.sh inside a private X server and a private session bus. Every input is
real X input through xdotool (pointer moves, clicks, typed keys, a real XDND drag from a
separate client); the accessibility tree (AT-SPI, what a screen reader sees) tells where
the controls are and what they show, and the data folder tells what was kept. Screenshots
of each step go to the artifacts folder.
"""
import argparse
import ctypes
import importlib.util
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi

from e2e_support import Failure, logger, wait_for as shared_wait_for

STEP_TIMEOUT = 30  # seconds; generous, the program under test runs with sanitizers
SERVER_PAUSE_MS = 90  # between streamed pieces: a reply takes about five seconds

FIRST = "Hello from the end-to-end run"
SECOND = "A second question, stopped midway"
THIRD = "A question in a new conversation"
EDITED = "The second question, edited and sent again"
REPLY_START = "你问的是："
REPLY_END = "引用：一切正常。"
THINK_QUESTION = "Please think first: why is the sky blue?"
THOUGHT_START = "用户想知道天空为什么是蓝色的。"
THOUGHT_END = "好，可以回答了。"
THOUGHT_ANSWER = "天空是蓝色的"


log = logger("e2e")


def wait_for(what, check, timeout=STEP_TIMEOUT, interval=0.1):
    # The tree changes under the reader while widgets are replaced.
    return shared_wait_for(what, check, timeout, interval, retry_errors=True)


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, capture_output=True)


def click(point):
    xdo("mousemove", point[0], point[1])
    xdo("click", "1")


# ---------------------------------------------------------------------------------------
# The accessibility tree


class Node:
    """One control as the accessibility tree shows it at one moment."""

    def __init__(self, acc, role, name, rect, showing, text):
        self.acc, self.role, self.name, self.rect, self.showing, self.text = acc, role, name, rect, showing, text

    @property
    def centre(self):
        x, y, w, h = self.rect
        return (x + w // 2, y + h // 2)

    def contains(self, point):
        x, y, w, h = self.rect
        return x <= point[0] < x + w and y <= point[1] < y + h

    def __repr__(self):
        return f"{self.role} {self.name!r} {self.rect}{'' if self.showing else ' hidden'}"


def read_node(acc):
    role = acc.getRoleName()
    name = acc.name or ""
    try:
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        rect = (e.x, e.y, e.width, e.height)
    except Exception:
        rect = (0, 0, 0, 0)
    showing = acc.getState().contains(pyatspi.STATE_SHOWING) and rect[2] > 0 and rect[3] > 0
    text = ""
    # Rich text shown read-only (the reply's paragraphs) comes as a label with its words
    # behind the text interface rather than in the name.
    if role == "text" or (role == "label" and not name):
        try:
            t = acc.queryText()
            text = t.getText(0, t.characterCount)
        except Exception:
            text = ""
    return Node(acc, role, name, rect, showing, text)


def walk(acc, out):
    try:
        out.append(read_node(acc))
        children = [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return out
    for child in children:
        if child is not None:
            walk(child, out)
    return out


class App:
    """The program under test: its process and its accessibility tree."""

    def __init__(self, binary, env, artifacts, label):
        self.log_path = os.path.join(artifacts, f"app-{label}.log")
        self.log_file = open(self.log_path, "w")
        self.proc = subprocess.Popen([binary], env=env, stdout=self.log_file, stderr=subprocess.STDOUT)
        log(f"started the program (pid {self.proc.pid})")
        self.root = wait_for("the program's window in the accessibility tree", self._find_root, 60)
        self.window_id = wait_for(
            "the program's X window",
            lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kestrane$"],
                                   capture_output=True, text=True).stdout.split()[:1], 60)[0]
        wait_for("the chat controls", lambda: self.button("发送"), 60)

    def _find_root(self):
        if self.proc.poll() is not None:
            raise Failure(f"the program ended early with status {self.proc.returncode}; see {self.log_path}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.proc.pid and app.childCount > 0:
                return app
        return None

    def nodes(self):
        try:
            self.root.clear_cache()
        except Exception:
            pass
        if self.proc.poll() is not None:
            raise Failure(f"the program ended with status {self.proc.returncode}; see {self.log_path}")
        return walk(self.root, [])

    @staticmethod
    def fresh(node):
        """Reads one control again, without walking the whole tree."""
        try:
            node.acc.clear_cache()
        except Exception:
            pass
        return read_node(node.acc)

    def find(self, role, name=None, showing=True, nodes=None):
        for n in nodes if nodes is not None else self.nodes():
            if n.role == role and (name is None or n.name == name) and (n.showing or not showing):
                return n
        return None

    def button(self, name):
        return self.find("push button", name)

    def dump(self, path):
        with open(path, "w") as f:
            for n in self.nodes():
                f.write(f"{n!r} {n.text[:200]!r}\n")

    # The chat's controls, found by what a person sees: the send button, the input box just
    # above it, the status text beside "重新生成", the selector left of "新对话".
    def chat(self):
        nodes = self.nodes()
        send = self.find("push button", "发送", nodes=nodes) or self.find("push button", "发送中", nodes=nodes)
        regenerate = self.find("push button", "重新生成", nodes=nodes)
        new = self.find("push button", "新对话", nodes=nodes)
        if not (send and regenerate and new):
            return None
        texts = [n for n in nodes if n.role == "text" and n.showing and n.rect[1] + n.rect[3] <= send.rect[1]
                 and n.rect[0] <= send.rect[0] < n.rect[0] + n.rect[2]]
        if not texts:
            return None
        field = max(texts, key=lambda n: n.rect[1])
        row_y = regenerate.centre[1]
        labels = [n for n in nodes if n.role == "label" and n.showing and n.contains((n.rect[0] + 1, row_y))
                  and regenerate.rect[0] < n.rect[0] < send.rect[0]]
        status = min(labels, key=lambda n: n.rect[0]).name if labels else ""
        combos = [n for n in nodes if n.role == "combo box" and n.showing and abs(n.centre[1] - new.centre[1]) < 8
                  and n.rect[0] < new.rect[0]]
        # The message list lies between the top row and the input box.
        top = new.rect[1] + new.rect[3]
        left, right = field.rect[0], field.rect[0] + field.rect[2]
        # The messages' words, also those scrolled out of view above.
        shown = [n for n in nodes if n.text and n is not field and left <= n.centre[0] < right
                 and n.rect[1] < field.rect[1]]
        transcript = "\n".join(n.text for n in sorted(shown, key=lambda n: (n.rect[1], n.rect[0])))
        return {
            "send": send, "input": field, "status": status, "new": new,
            "combo": combos[0] if combos else None,
            "list_rect": (left, top, right - left, field.rect[1] - top),
            "transcript": transcript,
            "chips": [n.name for n in nodes if n.role == "push button" and n.showing
                      and (n.name.startswith("图片 ") or n.name.startswith("文件 "))],
            "busy": send.name == "发送中",
            "stop": self.find("push button", "停止", nodes=nodes),
            "stop_any": self.find("push button", "停止", showing=False, nodes=nodes),
        }

    def notepad(self):
        nodes = self.nodes()
        open_button = self.find("push button", "打开", nodes=nodes)
        if not open_button:
            return None
        x = open_button.rect[0]
        editors = [n for n in nodes if n.role == "text" and n.showing and n.rect[0] <= x + 2 and
                   n.rect[1] > open_button.rect[1] and n.rect[0] + n.rect[2] > x + 50]
        labels = [n for n in nodes if n.role == "label" and n.showing and abs(n.centre[1] - open_button.centre[1]) < 6
                  and n.rect[0] > x]
        if not editors:
            return None
        return {"editor": editors[0], "status": labels[-1].name if labels else ""}

    def close(self):
        """Closes the window as a window manager does when its close button is pressed."""
        send_delete_window(int(self.window_id))
        try:
            code = self.proc.wait(STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the program did not end after its window was closed")
        self.log_file.close()
        if code != 0:
            raise Failure(f"the program ended with status {code}; see {self.log_path}")
        log("the program closed its window and ended cleanly")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def send_delete_window(window):
    """Sends WM_DELETE_WINDOW, the close request of the X window-manager protocol."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display to close the window")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def empty_selections():
    """Leaves the clipboard and the primary selection without an owner, as after a reboot."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display to empty the clipboard")
    try:
        for name in (b"CLIPBOARD", b"PRIMARY"):
            atom = x11.XInternAtom(display, name, 0)
            x11.XSetSelectionOwner(display, atom, 0, 0)  # no owner, CurrentTime
            x11.XSync(display, 0)
            if x11.XGetSelectionOwner(display, atom) != 0:
                raise Failure(f"the {name.decode()} selection still has an owner")
    finally:
        x11.XCloseDisplay(display)


# ---------------------------------------------------------------------------------------
# Screenshots


class Screens:
    def __init__(self, artifacts, scripts):
        module_spec = importlib.util.spec_from_file_location("xwd_to_png", os.path.join(scripts, "xwd-to-png.py"))
        self.xwd = importlib.util.module_from_spec(module_spec)
        module_spec.loader.exec_module(self.xwd)
        self.artifacts = artifacts
        self.count = 0

    def grab(self):
        raw = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
        return self.xwd.read_xwd(raw)[2]

    def save(self, rows, label):
        self.count += 1
        path = os.path.join(self.artifacts, f"{self.count:02d}-{label}.png")
        self.xwd.write_png(path, len(rows[0]) // 3, len(rows), rows)

    def take(self, label):
        rows = self.grab()
        self.save(rows, label)
        return rows

    @staticmethod
    def differs(rows_a, rows_b, rect):
        x, y, w, h = rect
        changed = 0
        for row in range(max(y, 0), y + h):
            if rows_a[row][x * 3:(x + w) * 3] != rows_b[row][x * 3:(x + w) * 3]:
                changed += 1
        return changed


class ChangeWatcher:
    """Counts how often a part of the screen changed between one look and the next."""

    def __init__(self, screens, rect):
        self.screens, self.rect = screens, rect
        self.last = screens.grab()
        self.changes = 0

    def look(self):
        now = self.screens.grab()
        if self.screens.differs(self.last, now, self.rect) > 0:
            self.changes += 1
        self.last = now
        return self.changes


# ---------------------------------------------------------------------------------------
# The data folder


def sessions(data):
    folder = os.path.join(data, "Kestrane", "chats")
    found = []
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if name.endswith(".json"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    try:
                        found.append(json.load(f))
                    except json.JSONDecodeError:
                        pass  # being replaced this very moment; read again on the next poll
    return found


def session_starting_with(data, text):
    for s in sessions(data):
        messages = s.get("messages", [])
        if messages and messages[0].get("text") == text:
            return s
    return None


def png_file(path, width=48, height=32):
    """Writes a small valid PNG without any imaging library."""
    import struct
    import zlib

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(b"\x00" + bytes((40, 160, 90)) * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------
# The steps


class Run:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="kestrane-e2e-")
        self.data = os.path.join(self.work, "data")
        self.screens = Screens(args.artifacts, args.scripts)
        self.app = None
        self.server = None

    def env(self):
        env = dict(os.environ)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            "XDG_DATA_HOME": self.data,
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
        })
        for name in ("KESTRANE_API_KEY", "OPENAI_API_KEY", "KESTRANE_BASE_URL", "KESTRANE_MODEL"):
            env.pop(name, None)
        return env

    def start_server(self):
        self.server_log = open(os.path.join(self.args.artifacts, "server.log"), "w")
        self.server = subprocess.Popen([self.args.server, "--pause-ms", str(SERVER_PAUSE_MS)],
                                       stdout=subprocess.PIPE, stderr=self.server_log, text=True)
        ready, _, _ = select.select([self.server.stdout], [], [], STEP_TIMEOUT)
        if not ready:
            raise Failure("the stand-in chat service did not report its port")
        port = int(self.server.stdout.readline())
        os.makedirs(os.path.join(self.data, "Kestrane"), exist_ok=True)
        config = {"active_profile": 0, "profiles": [{
            "name": "本地演示", "base_url": f"http://127.0.0.1:{port}/v1", "model": "demo", "api_key": "e2e-key"}]}
        with open(os.path.join(self.data, "Kestrane", "config.json"), "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False)
        log(f"stand-in chat service on port {port}")

    def launch(self, label):
        self.app = App(self.args.app, self.env(), self.args.artifacts, label)
        xdo("windowfocus", "--sync", self.app.window_id)

    def type_and_send(self, text):
        chat = wait_for("the chat input", self.app.chat)
        click(chat["input"].centre)
        xdo("type", "--delay", "25", text)
        wait_for(f"the typed text {text!r} in the input box", lambda: self.app.chat()["input"].text == text)
        xdo("key", "Return")

    def wait_idle(self, what):
        return wait_for(what, lambda: (lambda c: c if c and not c["busy"] else None)(self.app.chat()))

    # 1. A message typed and sent with Enter; the reply streams in, then is kept.
    def send_and_watch(self):
        idle = wait_for("the chat", self.app.chat)
        send, list_rect = idle["send"], idle["list_rect"]
        self.type_and_send(FIRST)
        wait_for("the request to start (the send button reads 发送中)",
                 lambda: self.app.fresh(send).name == "发送中")
        # Watched as a person watches it: the message list, picture after picture.
        watcher = ChangeWatcher(self.screens, list_rect)
        pictures = 0
        changes = 0
        while self.app.fresh(send).name == "发送中":
            changes = watcher.look()
            if changes == 3:
                self.screens.save(watcher.last, "reply-streaming")
            pictures += 1
            if pictures > 2000:
                raise Failure("the reply did not finish")
        log(f"while the reply streamed, {changes} of {pictures} pictures of the message list showed something new")
        if changes < 5:
            raise Failure("the reply did not appear step by step")
        self.screens.take("reply-done")
        chat = self.wait_idle("the reply to finish")
        if chat["status"] != "完成":
            raise Failure(f"status after the reply is {chat['status']!r}, expected 完成")
        saved = wait_for("the conversation file", lambda: session_starting_with(self.data, FIRST))
        messages = saved["messages"]
        if len(messages) != 2 or messages[1].get("user") or not messages[1]["text"].startswith(REPLY_START + "**" + FIRST):
            raise Failure(f"unexpected saved conversation: {messages}")
        if REPLY_END not in messages[1]["text"]:
            raise Failure("the saved reply is not complete")
        if FIRST not in chat["transcript"] or REPLY_END not in chat["transcript"]:
            raise Failure("the finished reply is not shown in full")
        log("a typed message got its reply streamed, shown in full and saved")

    # 2. The next reply is stopped with "停止" while it streams.
    def stop_midway(self):
        idle = wait_for("the chat", self.app.chat)
        stop, list_rect = idle["stop_any"], idle["list_rect"]
        self.type_and_send(SECOND)
        stop = wait_for("the stop button", lambda: (lambda n: n if n.showing else None)(self.app.fresh(stop)))
        # Some words of the reply first, so there is something to keep.
        watcher = ChangeWatcher(self.screens, list_rect)
        changes = wait_for("the second reply to start showing", lambda: (lambda n: n if n >= 3 else None)(watcher.look()))
        self.screens.take("before-stop")
        click(stop.centre)
        chat = self.wait_idle("the stopped reply to settle")
        if chat["status"] != "已停止":
            raise Failure(f"status after stopping is {chat['status']!r}, expected 已停止")
        if chat["stop"]:
            raise Failure("the stop button is still shown after stopping")
        saved = wait_for("the stopped reply in the conversation file",
                         lambda: (lambda s: s if s and len(s["messages"]) == 4 else None)(
                             session_starting_with(self.data, FIRST)))
        reply = saved["messages"][3]["text"]
        if not reply or REPLY_END in reply:
            raise Failure(f"the stopped reply was not cut short: {reply!r}")
        self.screens.take("stopped")
        log(f"the second reply was stopped after {changes} visible changes and kept as far as it came "
            f"({len(reply)} bytes)")

    # 3. A new conversation, then back to the first through the selector.
    def switch_conversations(self):
        click(self.app.chat()["new"].centre)
        wait_for("an empty new conversation",
                 lambda: (lambda c: c if c["status"] == "新对话已就绪" and REPLY_START not in c["transcript"] else None)(
                     self.app.chat()))
        self.type_and_send(THIRD)
        self.wait_idle("the reply in the new conversation")
        wait_for("the second conversation file", lambda: session_starting_with(self.data, THIRD))
        if len(sessions(self.data)) != 2:
            raise Failure(f"expected two conversation files, found {len(sessions(self.data))}")
        self.pick_conversation(FIRST)
        chat = self.app.chat()
        if THIRD in chat["transcript"] or SECOND not in chat["transcript"]:
            raise Failure("switching back did not show the first conversation")
        self.screens.take("switched-back")
        log("switched to a new conversation and back through the selector")

    def pick_conversation(self, first_message):
        title = session_starting_with(self.data, first_message)["title"]
        combo = wait_for("the conversation selector", lambda: self.app.chat()["combo"])
        click(combo.centre)
        # An entry reads the title and the number of messages: "Hello from the e…  (4)".
        def names_it(name):
            return name == title or name.startswith(title + "  (")
        item = wait_for(f"the entry {title!r} in the open selector",
                        lambda: next((n for n in self.app.nodes() if n.role == "list item" and n.showing
                                      and names_it(n.name)), None))
        click(item.centre)
        wait_for(f"the conversation {title!r} to be shown",
                 lambda: (lambda c: c if c["combo"] and names_it(c["combo"].name) and first_message in c["transcript"]
                          and REPLY_START in c["transcript"] else None)(self.app.chat()))

    # 4. The program is closed and started again; the conversation is still there.
    def restart(self):
        self.app.close()
        layout = os.path.join(self.data, "Kestrane", "Kestrane", "layout.ini")
        if not os.path.isfile(layout):
            raise Failure("closing the window did not write layout.ini")
        self.launch("second-start")
        self.screens.take("restarted")
        self.pick_conversation(FIRST)
        self.screens.take("found-again")
        log("after a restart the first conversation was found in the selector and shown again")

    # 5. Files dropped from another program: a text file on the notepad, an image on the chat.
    def drag_files(self, path, target, label, arrived, what):
        """Drags `path` from another client onto `target` and waits until `arrived()` holds."""
        source_log = open(os.path.join(self.args.artifacts, f"drag-{label}.log"), "w")
        env = self.env()
        source = subprocess.Popen([self.args.drag_source, "1700", "960", path], env=env,
                                  stdout=subprocess.PIPE, stderr=source_log, text=True)
        try:
            ready, _, _ = select.select([source.stdout], [], [], STEP_TIMEOUT)
            if not ready or source.stdout.readline().strip() != "ready":
                raise Failure("the drag source did not start")
            wait_for("the drag source window", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Kestrane e2e drag source$"],
                capture_output=True, text=True).stdout.strip())
            start = (1780, 1005)
            xdo("mousemove", *start)
            xdo("mousedown", "1")
            steps = 24
            for i in range(1, steps + 1):
                x = start[0] + (target[0] - start[0]) * i // steps
                y = start[1] + (target[1] - start[1]) * i // steps
                xdo("mousemove", x, y)
                time.sleep(0.03)
            for dx in (2, -2, 0):  # a few moves over the target, as a hand would make
                xdo("mousemove", target[0] + dx, target[1])
                time.sleep(0.05)
            self.screens.take(f"dragging-{label}")
            xdo("mouseup", "1")
            ready, _, _ = select.select([source.stdout], [], [], STEP_TIMEOUT)
            outcome = source.stdout.readline().strip() if ready else ""
            if outcome != "dropped copy":
                raise Failure(f"the program did not take the dropped file (drag source says {outcome!r})")
            wait_for(what, arrived)
        finally:
            if source.poll() is None:
                source.terminate()
                source.wait()
            source_log.close()

    def drop_files(self):
        drops = os.path.join(self.work, "drops")
        os.makedirs(drops)
        notes = os.path.join(drops, "e2e-notes.txt")
        content = "Dropped from the end-to-end run.\n第二行。\n"
        with open(notes, "w", encoding="utf-8") as f:
            f.write(content)
        picture = os.path.join(drops, "e2e-picture.png")
        png_file(picture)

        notepad = wait_for("the notepad", self.app.notepad)
        self.drag_files(notes, notepad["editor"].centre, "text-on-notepad",
                        lambda: self.app.notepad()["editor"].text in (content, content.rstrip("\n")),
                        "the dropped text file to open in the notepad")
        status = self.app.notepad()["status"]
        if "e2e-notes.txt" not in status:
            raise Failure(f"the notepad does not name the dropped file: {status!r}")
        if self.app.chat()["chips"]:
            raise Failure("the text file dropped on the notepad was also attached to the chat")
        self.screens.take("text-dropped")
        log("a text file dropped on the notepad opened there")

        chat = self.app.chat()
        list_rect = chat["list_rect"]
        self.drag_files(picture, (list_rect[0] + list_rect[2] // 2, list_rect[1] + list_rect[3] // 2), "image-on-chat",
                        lambda: any(c.startswith("图片 e2e-picture.png") for c in self.app.chat()["chips"]),
                        "the dropped image as a pending attachment")
        self.screens.take("image-dropped")
        click(self.app.chat()["input"].centre)
        xdo("key", "Return")
        self.wait_idle("the reply to the image")
        saved = wait_for("the image in the conversation file",
                         lambda: next((s for s in sessions(self.data) for m in s["messages"]
                                       if any(i.get("name") == "e2e-picture.png" for i in m.get("images", []))), None))
        log(f"an image dropped on the chat was attached and sent ({saved['title']!r})")

    # 6. Pasting an empty clipboard (keys and middle click) into the chat input and the notepad.
    def paste_empty_clipboard(self):
        def paste_nothing_into(field):
            empty_selections()
            click(field.centre)
            xdo("key", "ctrl+v")
            xdo("key", "shift+Insert")
            xdo("click", "2")
            time.sleep(0.5)

        chat = wait_for("the chat", self.app.chat)
        click(chat["input"].centre)
        xdo("type", "--delay", "25", "still here")
        wait_for("the typed text in the input box", lambda: self.app.chat()["input"].text == "still here")
        paste_nothing_into(chat["input"])
        xdo("type", "--delay", "25", "!")
        wait_for("the input box to take keys after the pastes",
                 lambda: self.app.chat()["input"].text == "still here!")
        xdo("key", "ctrl+a", "BackSpace")
        wait_for("the input box to be empty again", lambda: self.app.chat()["input"].text == "")

        notepad = wait_for("the notepad", self.app.notepad)
        before = notepad["editor"].text
        paste_nothing_into(notepad["editor"])
        after = wait_for("the notepad", self.app.notepad)
        if after["editor"].text != before or " *  ·" in after["status"]:
            raise Failure(f"pasting an empty clipboard changed the notepad: {after['status']!r}")
        self.screens.take("pasted-nothing")
        log("pasting an empty clipboard into the chat input and the notepad inserted nothing")

    # 7. A question taken back into the input box, changed and sent again.
    def edit_and_resend(self):
        self.pick_conversation(FIRST)
        before = session_starting_with(self.data, FIRST)["messages"]
        index = next(i for i, m in enumerate(before) if m.get("user") and m.get("text") == SECOND)
        chat = self.app.chat()
        list_rect = chat["list_rect"]
        top, bottom = list_rect[1], list_rect[1] + list_rect[3]

        def question_in_view():
            node = next((n for n in self.app.nodes() if n.text.strip() == SECOND and n.role in ("label", "text")), None)
            if node and top + 10 <= node.centre[1] <= bottom - 30:
                return node
            # Up the list with the wheel, as a person looks for an older message.
            xdo("mousemove", list_rect[0] + list_rect[2] // 2, top + list_rect[3] // 2)
            xdo("click", "4")
            return None

        question = wait_for("the second question in view", question_in_view)
        xdo("mousemove", question.centre[0], question.centre[1])
        edit = wait_for("the edit action over the question", lambda: self.app.find("push button", "编辑后重新发送"))
        self.screens.take("message-actions")
        click(edit.centre)
        wait_for("the question back in the input box, in the edit mode",
                 lambda: (lambda c: c if c["input"].text == SECOND and self.app.find("label", "正在编辑一条消息 · Esc 取消")
                          else None)(self.app.chat()))
        self.screens.take("editing")
        xdo("key", "ctrl+a", "BackSpace")
        xdo("type", "--delay", "25", EDITED)
        wait_for("the edited text in the input box", lambda: self.app.chat()["input"].text == EDITED)
        xdo("key", "Return")
        # The messages after it go: the program asks first.
        yes = wait_for("the confirmation", lambda: next(
            (n for n in self.app.nodes() if n.role == "push button" and n.showing
             and n.name.replace("&", "").startswith(("Yes", "是"))), None))
        self.screens.take("resend-confirm")
        click(yes.centre)
        self.wait_idle("the reply to the edited question")
        saved = wait_for("the edited conversation in its file", lambda: (lambda s: s if s and len(s["messages"]) == index + 2
                                                                       and s["messages"][index]["text"] == EDITED else None)(
            session_starting_with(self.data, FIRST)))
        messages = saved["messages"]
        if messages[:index] != before[:index]:
            raise Failure("the messages before the edited question changed")
        if messages[index + 1].get("user") or REPLY_END not in messages[index + 1]["text"]:
            raise Failure(f"the edited question did not get a full new reply: {messages[index + 1]}")
        chat = self.app.chat()
        if SECOND in chat["transcript"] or EDITED not in chat["transcript"]:
            raise Failure("the window does not show the edited question in place of the old one")
        if self.app.find("label", "正在编辑一条消息 · Esc 取消"):
            raise Failure("the edit mode is still shown after sending")
        self.screens.take("resent")
        log(f"the question at {index} was edited and sent again; {len(before) - index - 1} later messages went, "
            "the new reply was saved")

    # 8. A model that thinks first: its thinking streams under a live count, folds away when
    # the answer begins and opens on a click; the figures stand under the reply; the file
    # keeps the thinking apart from the answer.
    def think_then_answer(self):
        def label_starting(prefix):
            return next((n for n in self.app.nodes() if n.role == "label" and n.showing and n.name.startswith(prefix)),
                        None)

        def in_view(words):
            return any(n.showing and words in n.text for n in self.app.nodes())

        click(self.app.chat()["new"].centre)
        wait_for("an empty new conversation", lambda: (lambda c: c if c["status"] == "新对话已就绪" else None)(
            self.app.chat()))
        self.type_and_send(THINK_QUESTION)
        live = wait_for("the live thinking header 思考中…", lambda: label_starting("思考中…"))
        self.screens.take("thinking-live")
        self.wait_idle("the thought-out reply to finish")
        folded = wait_for("the folded thinking header 已思考", lambda: label_starting("已思考"))
        figures = wait_for("the figures under the reply", lambda: label_starting("首字"))
        for part in ("用时", "tokens/秒", "输入 18 / 输出 142 / 思考 96 tokens"):
            if part not in figures.name:
                raise Failure(f"the figures line {figures.name!r} lacks {part!r}")
        wait_for("the answer in view and the thinking folded away",
                 lambda: THOUGHT_ANSWER in self.app.chat()["transcript"] and not in_view(THOUGHT_START))
        self.screens.take("thinking-folded")
        click(folded.centre)
        wait_for("the thinking to open on a click",
                 lambda: in_view(THOUGHT_END) and label_starting("已思考"))
        self.screens.take("thinking-opened")
        saved = wait_for("the thought-out reply in its conversation file",
                         lambda: (lambda s: s if s and len(s["messages"]) == 2 else None)(
                             session_starting_with(self.data, THINK_QUESTION)))
        reply = saved["messages"][1]
        if not reply.get("thinking", "").startswith(THOUGHT_START) or not reply["thinking"].endswith(THOUGHT_END):
            raise Failure(f"the saved thinking is {reply.get('thinking')!r}")
        if not reply["text"].startswith(THOUGHT_ANSWER) or THOUGHT_START in reply["text"]:
            raise Failure(f"the saved answer is {reply['text']!r}")
        if reply.get("usage", {}).get("completion_tokens") != 142:
            raise Failure(f"the saved usage is {reply.get('usage')!r}")
        log(f"the thinking streamed under {live.name!r}, folded to {folded.name!r} with {figures.name!r} "
            "under the reply, opened on a click and was saved apart from the answer")

    def run(self):
        subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                        "org.a11y.Bus.GetAddress"], check=True, capture_output=True)
        self.start_server()
        self.launch("first-start")
        self.screens.take("started")
        self.send_and_watch()
        self.stop_midway()
        self.switch_conversations()
        self.restart()
        self.drop_files()
        self.paste_empty_clipboard()
        self.edit_and_resend()
        self.think_then_answer()
        self.app.close()

    def finish(self, failed):
        if failed and self.app and self.app.proc.poll() is None:
            try:
                self.screens.take("failure")
                self.app.dump(os.path.join(self.args.artifacts, "accessibility-tree.txt"))
            except Exception as e:  # the picture is a help, the failure itself is already known
                log(f"could not record the failure state: {e}")
        if self.app:
            self.app.kill()
        if self.server:
            self.server.kill()
            self.server.wait()
        chats = os.path.join(self.data, "Kestrane")
        if os.path.isdir(chats):
            shutil.copytree(chats, os.path.join(self.args.artifacts, "data"), dirs_exist_ok=True)
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--app", "--server", "--drag-source", "--artifacts", "--scripts"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    run = Run(args)
    started = time.monotonic()
    failed = True
    try:
        run.run()
        failed = False
    except Failure as e:
        log(f"FAILED: {e}")
    except Exception:  # a fault of the driver itself still leaves the pictures and logs behind
        traceback.print_exc()
    finally:
        run.finish(failed)
    log(f"{'failed' if failed else 'passed'} after {time.monotonic() - started:.0f} s; artifacts in {args.artifacts}")
    if failed:
        for name in sorted(os.listdir(args.artifacts)):
            if name.startswith("app-") and name.endswith(".log"):
                with open(os.path.join(args.artifacts, name)) as f:
                    tail = f.read()[-3000:]
                print(f"--- {name} (end) ---\n{tail}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
