#!/usr/bin/env python3
"""SIGTERM while the program is still starting.

The program reaches the X server through a display of the test's own, a
small relay in front of the run's Xvfb that can hold one connection
unanswered: the program then waits in that connection, at a point of its
start-up the test knows, and is sent SIGTERM there.

- While it asks whether the X server answers (its first connection), and
  while Qt connects (its second), the windows have not read the settings
  yet: it ends with status 0 and the settings file stays as it was.
- With both windows shown, SIGTERM is the system's close: status 0, and the
  settings file holds what the windows read from it, never the windows'
  design values.

Usage: test_early_signals.py PROGRAM
"""

import os
import signal
import socket
import subprocess
import threading

import desktop
from desktop import Failed

INI = "[Moji]\r\nMax=123\r\nByte=1\r\n"
LOADED = [("Max", "123"), ("Byte", "1")]

# (what the program is doing when the signal comes, which of its
# connections to the X server is held, whether the settings are written)
CASES = [
    ("asking whether the X server answers", 1, False),
    ("while Qt connects to the X server", 2, False),
    ("with both windows shown", None, True),
]


class Relay:
    """A display of its own that passes each connection on to the run's X
    server, except the one numbered `hold` (from 1), which it accepts and
    leaves unanswered."""

    def __init__(self, target_display, hold):
        self.target = "/tmp/.X11-unix/X" + target_display.lstrip(":").split(".")[0]
        self.hold = hold
        self.accepted = 0
        self.held = threading.Event()
        self._sockets = []
        self._lock_path = None
        self._socket_path = None
        for number in range(150, 400):
            lock = f"/tmp/.X{number}-lock"
            path = f"/tmp/.X11-unix/X{number}"
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            # As an X server writes it, so that none takes the number.
            os.write(fd, b"%10d\n" % os.getpid())
            os.close(fd)
            if os.path.exists(path):
                os.remove(lock)
                continue
            self._lock_path = lock
            self._socket_path = path
            self.display = f":{number}"
            break
        else:
            raise Failed("no free display number for the relay")
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(self._socket_path)
        self._listener.listen(8)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            self.accepted += 1
            self._sockets.append(client)
            if self.accepted == self.hold:
                self.held.set()
                continue
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            self._sockets.append(server)
            for source, sink in ((client, server), (server, client)):
                threading.Thread(target=self._pump, args=(source, sink), daemon=True).start()

    @staticmethod
    def _pump(source, sink):
        # With the file descriptors that go along (Qt hands the X server its
        # shared memory that way).
        try:
            while True:
                data, fds, _, _ = socket.recv_fds(source, 65536, 64)
                if not data:
                    break
                try:
                    sent = socket.send_fds(sink, [data], fds) if fds else 0
                    sink.sendall(data[sent:])
                finally:
                    for fd in fds:
                        os.close(fd)
        except OSError:
            pass
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    def close(self):
        self._listener.close()
        for s in self._sockets:
            s.close()
        for path in (self._socket_path, self._lock_path):
            try:
                os.remove(path)
            except OSError:
                pass


def file_state(path):
    entry = os.stat(path)
    with open(path, "rb") as f:
        return entry.st_ino, entry.st_mtime_ns, f.read()


def check_case(d, checks, doing, hold, written):
    relay = Relay(d.env["DISPLAY"], hold)
    try:
        program = d.start_program(ini=INI, env={"DISPLAY": relay.display},
                                  name=f"program-{hold}")
        before = file_state(d.ini_path())
        if hold is not None:
            if not relay.held.wait(30):
                raise Failed(f"{doing}: the program did not open connection {hold} "
                             f"to the X server (it opened {relay.accepted})")
        else:
            d.x_window("ぱるきね")
            d.x_window("ステータス")
        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            d.stop(program)
            raise Failed(f"{doing}: the program did not end within 20 s of SIGTERM") from None
        checks.equal(status, 0, f"SIGTERM {doing} ends the program with status 0")
        if written:
            checks.equal(d.ini_values(), LOADED,
                         f"SIGTERM {doing} saves what the windows read from the settings")
        else:
            checks.check(file_state(d.ini_path()) == before,
                         f"SIGTERM {doing} leaves the settings file untouched")
    finally:
        relay.close()
        os.remove(d.ini_path())


def body(d, checks):
    d.start_x()
    for doing, hold, written in CASES:
        check_case(d, checks, doing, hold, written)


if __name__ == "__main__":
    desktop.main(body, commands=("Xvfb", "openbox", "xdotool", "xprop"))
