#!/usr/bin/env python3
"""Starting where the desktop is Wayland, or where there is none.

- With no display at all, the program says in one line that it needs a
  graphical desktop and ends with status 1.
- In a Wayland session (weston, headless), it starts quietly on Wayland,
  shows both windows and, ended by SIGTERM as a session ends it, writes its
  settings and exits with status 0.
- Where both X11 and Wayland are offered, it takes X11, where it can place
  its windows.

Usage: test_wayland.py PROGRAM
"""

import glob
import os
import signal
import subprocess

import desktop
from desktop import Failed

SOCKET = "varnoku-wayland"


def without_display(env):
    return {k: v for k, v in env.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}


def check_no_display(d, checks):
    program = d.install_program()
    result = subprocess.run([program], env=without_display(d.env), cwd=d.work,
                            capture_output=True, text=True, timeout=60)
    lines = [line for line in result.stderr.splitlines() if line.strip()]
    checks.equal(result.returncode, 1, "with no display the program exits with status 1")
    checks.check(len(lines) == 1 and "ぱるきね" in lines[0]
                 and "X11" in lines[0] and "Wayland" in lines[0],
                 "with no display it says in one line that ぱるきね needs X11 or Wayland: "
                 f"{result.stderr.strip()!r}")
    checks.check(not os.path.exists(d.ini_path()), "with no display no settings file is written")

    # A DISPLAY left over from a session that has ended (an old terminal, a
    # broken forwarding) names an X server that does not answer.
    number = next(n for n in range(97, 200) if not os.path.exists(f"/tmp/.X{n}-lock")
                  and not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    env = dict(without_display(d.env), DISPLAY=f":{number}")
    result = subprocess.run([program], env=env, cwd=d.work, capture_output=True, text=True,
                            timeout=60)
    lines = [line for line in result.stderr.splitlines() if line.strip()]
    checks.equal(result.returncode, 1,
                 "with a DISPLAY that does not answer the program exits with status 1")
    checks.check(len(lines) == 1 and "ぱるきね" in lines[0] and f":{number}" in lines[0],
                 "with a DISPLAY that does not answer it says so in one line: "
                 f"{result.stderr.strip()!r}")


def start_weston(d):
    weston = d.spawn("weston", ["weston", "--backend=headless-backend.so", f"--socket={SOCKET}",
                                "--no-config", "--idle-time=0", "--width=1600",
                                "--height=1000"])
    socket = os.path.join(d.env["XDG_RUNTIME_DIR"], SOCKET)
    if not desktop.wait_for(lambda: os.path.exists(socket) or weston.poll() is not None, 20):
        raise Failed("weston did not open its socket")
    if weston.poll() is not None:
        raise Failed(f"weston ended with status {weston.returncode}")


def check_wayland(d, checks):
    env = dict(without_display(d.env), WAYLAND_DISPLAY=SOCKET)
    program = d.start_program(env=env, name="program-wayland")
    app = d.application()
    titles = {child.name: desktop.Node(child) for child in app if child is not None}
    for title in ("ぱるきね", "ステータス"):
        node = titles.get(title)
        checks.check(node is not None and "showing" in node.states,
                     f"on Wayland the window {title} is showing")
    log_lines = d.log_text("program-wayland").splitlines()
    checks.equal([line for line in log_lines if "xcb" in line.lower()], [],
                 "on Wayland nothing is said about xcb")
    if log_lines:
        desktop.log("the program said on Wayland: " + " | ".join(log_lines))
    checks.check(not os.path.exists(d.ini_path()), "nothing is written while the program runs")

    program.send_signal(signal.SIGTERM)
    try:
        status = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failed("the program did not end within 20 s of SIGTERM") from None
    checks.equal(status, 0, "SIGTERM ends the program with status 0")
    checks.check(os.path.exists(d.ini_path()) and
                 d.ini_values() == [("Max", "256"), ("Byte", "0")],
                 "SIGTERM writes the settings file: Max=256 and Byte=0, each key once")


def check_x11_first(d, checks):
    """With both offered the windows come up on the X server."""
    env = dict(d.env, WAYLAND_DISPLAY=SOCKET)
    env.pop("QT_QPA_PLATFORM", None)
    program = d.start_program(env=env, name="program-both")
    try:
        found = d.x_window("ぱるきね", timeout=30)
    except Failed:
        found = None
    checks.check(found is not None,
                 "with DISPLAY and WAYLAND_DISPLAY both set, the main window is an X11 window")
    d.stop(program)


def body(d, checks):
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        raise desktop.Skip("Qt's Wayland platform plugin is not installed (qt6-wayland)")
    check_no_display(d, checks)
    d.start_session_bus()
    start_weston(d)
    check_wayland(d, checks)
    if os.path.exists(d.ini_path()):
        os.remove(d.ini_path())
    d.start_x()
    check_x11_first(d, checks)


if __name__ == "__main__":
    desktop.main(
        body,
        commands=("weston", "Xvfb", "openbox", "xdotool", "xprop", "dbus-daemon", "dbus-send"),
        modules=("pyatspi",))
