#!/usr/bin/env python3
"""The desktop session ends: logging out through a real X session manager.

The program runs on X11 with SESSION_MANAGER pointing at a session manager
of the tests' own (tests/support/session_manager.cpp), which speaks XSMP to
it over ICE as a desktop's session manager does. Then, in one run of the
program:

- it registers with the session manager;
- the user sets a maximum and ticks the check box, and closes the status
  window with Alt+F4: the close is refused, the program goes on;
- the desktop saves the session (a checkpoint): the program answers and
  goes on, and writes nothing;
- a logout is begun and then cancelled: the program answers and goes on,
  and writes nothing;
- a logout goes through: the save request, every program's answer, then
  Die: the program ends by itself with status 0, having replaced its
  settings file once, with the maximum and the unit the user left.

Usage: test_session_end.py PROGRAM SESSION_MANAGER
"""

import ctypes
import os
import struct
import subprocess
import threading
import time

import desktop
from desktop import Failed

# In twips inside the status window's client area.
TXT_MAX = (1305, 30, 645, 270)
CHK_BYTE = (540, 2070, 2055, 210)
# How long a program that is to stay gets to show that it does not: the
# close or the save has been answered by then (or, for the user's close,
# sent through the window manager).
SETTLE_SECONDS = 2
# A bound on every answer, far above what any takes.
ANSWER_SECONDS = 20


class SessionManager:
    """The session manager of the run, driven through its standard input."""

    def __init__(self, d, path):
        socket = os.path.join(d.env["XDG_RUNTIME_DIR"], "ice-session")
        self._log = open(os.path.join(d.logs, "session-manager.log"), "a", encoding="utf-8")
        self.process = subprocess.Popen(
            [path, socket], env=d.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=self._log, text=True, bufsize=1)
        d.adopt("session-manager", self.process)
        self.lines = []
        self._cursor = 0
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        line = self.expect("address")
        if line is None:
            raise Failed("the session manager did not start listening")
        self.address = line[1]

    def _read(self):
        for line in self.process.stdout:
            self._log.write(line)
            self._log.flush()
            with self._changed:
                self.lines.append(line.split())
                self._changed.notify_all()
        with self._changed:
            self.lines.append(["(ended)"])
            self._changed.notify_all()

    def send(self, command):
        desktop.log(f"session manager <- {command}")
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def expect(self, kind, client=None, timeout=ANSWER_SECONDS):
        """The next line saying kind (about client), or None after timeout;
        later calls look on from there."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(self._cursor, len(self.lines)):
                    words = self.lines[i]
                    if words[:1] == [kind] and (client is None or words[1:2] == [client]):
                        self._cursor = i + 1
                        return words
                left = deadline - time.monotonic()
                if left <= 0 or self.lines[-1:] == [["(ended)"]]:
                    return None
                self._changed.wait(left)

    def said_since(self, mark, kind):
        with self._changed:
            return [words for words in self.lines[mark:] if words[:1] == [kind]]

    def mark(self):
        with self._changed:
            return len(self.lines)


class SettingsWrites:
    """Counts the writes of the settings file in a folder from now on
    (inotify): a replacement renames a new file onto its name, a write in
    place modifies the file under its name. (Closing the new file after the
    rename says nothing more: the kernel names it by its new name then.)"""

    IN_MODIFY = 0x02
    IN_MOVED_TO = 0x80

    def __init__(self, folder, name):
        self.name = name.encode()
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0:
            raise Failed(f"inotify_init1: {os.strerror(ctypes.get_errno())}")
        if self.libc.inotify_add_watch(self.fd, folder.encode(),
                                       self.IN_MODIFY | self.IN_MOVED_TO) < 0:
            raise Failed(f"inotify_add_watch {folder}: {os.strerror(ctypes.get_errno())}")
        self.events = []

    def count(self):
        """The writes seen so far: each replacement, and each run of
        modifications in place (the kernel merges those in a row)."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
                offset += 16 + length
                if name != self.name:
                    continue
                if mask & self.IN_MOVED_TO:
                    self.events.append("replaced")
                elif mask & self.IN_MODIFY and self.events[-1:] != ["written in place"]:
                    self.events.append("written in place")
        return len(self.events)

    def close(self):
        os.close(self.fd)


class Run:
    """One run of the program in the session."""

    def __init__(self, d, sm, checks):
        self.d = d
        self.sm = sm
        self.checks = checks
        env = {"SESSION_MANAGER": sm.address, "QT_QPA_PLATFORM": "xcb"}
        self.program = d.start_program(env=env)
        self.main_x = d.x_window("ぱるきね")
        self.status_x = d.x_window("ステータス")
        registered = sm.expect("registered", timeout=30)
        if registered is None:
            raise Failed("the program did not register with the session manager at "
                         f"{sm.address}")
        self.client = registered[1]
        if sm.expect("ready", self.client) is None:
            raise Failed("the program did not answer the session manager's first save request")
        desktop.log(f"the program registered with the session manager as {self.client}")

    def visible_windows(self):
        found = self.d.run(["xdotool", "search", "--onlyvisible", "--pid",
                            str(self.program.pid), "--name", "."], check=False).split()
        return {window for window in found if window in (self.main_x, self.status_x)}

    def goes_on(self, what, mark):
        """Checks, after a while, that the program still runs with both
        windows shown, is still in the session and wrote nothing."""
        time.sleep(SETTLE_SECONDS)
        running = self.program.poll() is None
        ended = "" if running else f" (it ended with status {self.program.returncode})"
        if self.checks.check(running, f"{what}: the program goes on{ended}"):
            self.checks.equal(self.visible_windows(), {self.main_x, self.status_x},
                              f"{what}: both windows are still shown")
        self.checks.equal(self.sm.said_since(mark, "closed") + self.sm.said_since(mark, "lost"),
                          [], f"{what}: the program stays in the session")
        self.checks.check(not os.path.exists(self.d.ini_path()),
                          f"{what}: nothing is written to the settings file")
        return running


def answer(sm, client, what, checks):
    """Waits for client's answer to a save request; checks it succeeded."""
    done = sm.expect("save-yourself-done", client)
    if done is None:
        raise Failed(f"{what}: the program did not answer the save request "
                     f"within {ANSWER_SECONDS} s")
    checks.equal(done[2], "1", f"{what}: the program answers that it saved")


def set_by_user(run):
    """Maximum 1234, counted in bytes, as a user sets them."""
    d = run.d
    d.xdotool("windowactivate", "--sync", run.status_x)
    d.click_twips(run.status_x, *TXT_MAX)
    d.xdotool("key", "ctrl+a")
    d.xdotool("type", "--delay", "60", "1234")
    d.click_twips(run.status_x, *CHK_BYTE)


def user_closes_status(run, checks):
    mark = run.sm.mark()
    run.d.xdotool("windowactivate", "--sync", run.status_x, "key", "--clearmodifiers", "alt+F4")
    return run.goes_on("Alt+F4 on the status window while the session goes on", mark)


def checkpoint(run, checks):
    mark = run.sm.mark()
    run.sm.send("checkpoint")
    answer(run.sm, run.client, "a checkpoint", checks)
    checks.check(run.sm.expect("save-complete", run.client) is not None,
                 "a checkpoint: every program answered and the session goes on")
    return run.goes_on("a checkpoint", mark)


def cancelled_logout(run, checks):
    mark = run.sm.mark()
    run.sm.send("logout")
    answer(run.sm, run.client, "a logout later cancelled", checks)
    run.sm.send("cancel")
    run.sm.expect("shutdown-cancelled", run.client)
    return run.goes_on("a logout that is cancelled", mark)


def logout(run, checks):
    d = run.d
    sm = run.sm
    writes = SettingsWrites(d.program_dir, "varnoku.ini")
    mark = sm.mark()
    sm.send("logout")
    answer(sm, run.client, "the logout", checks)
    sm.expect("all-saved")
    # As a desktop does once every program has answered.
    sm.send("die")
    try:
        status = run.program.wait(timeout=ANSWER_SECONDS)
    except subprocess.TimeoutExpired:
        raise Failed("the logout: the program did not end within "
                     f"{ANSWER_SECONDS} s of the session manager's Die") from None
    checks.equal(status, 0, "the logout ends the program with status 0")
    checks.check(sm.expect("closed", run.client, timeout=5) is not None,
                 "the logout: the program leaves the session by closing its connection")
    checks.equal(sm.said_since(mark, "interact-request"), [],
                 "the logout: the program asks for no dialog with the user")
    checks.equal([words for words in sm.said_since(mark, "interact-done") if words[2:3] == ["1"]],
                 [], "the logout: no program cancels it")
    written = writes.count()
    writes.close()
    checks.equal(written, 1, "the logout writes the settings file once "
                 f"(seen: {', '.join(writes.events) or 'nothing'})")
    if os.path.exists(d.ini_path()):
        checks.equal(d.ini_values(), [("Max", "1234"), ("Byte", "1")],
                     "the settings file keeps the maximum and the unit the user left")
    else:
        checks.fail("the logout wrote no settings file")


def body(d, checks):
    d.start_x()
    d.env["ICEAUTHORITY"] = os.path.join(d.env["HOME"], ".ICEauthority")
    sm = SessionManager(d, d.helpers["session manager"])
    desktop.log(f"SESSION_MANAGER={sm.address}")

    run = Run(d, sm, checks)
    set_by_user(run)
    steps = (user_closes_status, checkpoint, cancelled_logout)
    for step in steps:
        if not step(run, checks):
            # What the rest needs: a program in the session, with the
            # user's settings and no settings file yet.
            d.stop(run.program)
            if os.path.exists(d.ini_path()):
                os.remove(d.ini_path())
            run = Run(d, sm, checks)
            set_by_user(run)
    logout(run, checks)
    checks.equal([line for line in d.log_text("program").splitlines()
                  if "session management" in line.lower()], [],
                 "the program says nothing about session management")
    sm.send("quit")


if __name__ == "__main__":
    desktop.main(
        body,
        commands=("Xvfb", "openbox", "xdotool", "xprop"),
        helpers=("session manager",))
