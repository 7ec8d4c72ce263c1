#!/usr/bin/env python3
"""Starting where the desktop is Wayland, or where there is none.

- With no display at all, or only displays that do not answer (an X server
  or a Wayland compositor that has ended), the program says in one line that
  it needs a graphical desktop and ends with status 1.
- In a Wayland session (weston, headless), it starts quietly on Wayland,
  shows both windows and, ended by SIGTERM as a session ends it, writes its
  settings and exits with status 0.
- Where both X11 and Wayland are offered, it takes X11, where it can place
  its windows; so it does where the Wayland compositor has ended.

Usage: test_wayland.py PROGRAM
"""

import glob
import os
import re
import signal
import socket
import subprocess

import desktop
from desktop import Failed

SOCKET = "varnoku-wayland"


def without_display(env):
    return {k: v for k, v in env.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}


def free_display_number():
    return next(n for n in range(97, 200) if not os.path.exists(f"/tmp/.X{n}-lock")
                and not os.path.exists(f"/tmp/.X11-unix/X{n}"))


def stale_wayland_socket(d):
    """A socket file in XDG_RUNTIME_DIR that nobody listens on any more, as
    a compositor that has ended leaves it."""
    name = "wayland-stale"
    path = os.path.join(d.env["XDG_RUNTIME_DIR"], name)
    if not os.path.exists(path):
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.close()
    return name


def check_no_display(d, checks):
    """Without any display that answers: one line, status 1, nothing written.

    A DISPLAY or a WAYLAND_DISPLAY left over from a session that has ended
    (an old terminal, a broken forwarding) names a server that does not
    answer."""
    program = d.install_program()
    dead_x11 = f":{free_display_number()}"
    stale = stale_wayland_socket(d)
    cases = [
        # (what the session offers, its environment, what the line names)
        ("no display at all", {}, ["X11", "Wayland"]),
        ("a DISPLAY that does not answer", {"DISPLAY": dead_x11}, [dead_x11]),
        ("a WAYLAND_DISPLAY with no socket", {"WAYLAND_DISPLAY": "wayland-gone"},
         ["wayland-gone"]),
        ("a WAYLAND_DISPLAY whose compositor has ended", {"WAYLAND_DISPLAY": stale}, [stale]),
        ("neither DISPLAY nor WAYLAND_DISPLAY answering",
         {"DISPLAY": dead_x11, "WAYLAND_DISPLAY": stale}, [dead_x11, stale]),
    ]
    for offered, env, named in cases:
        result = subprocess.run([program], env=dict(without_display(d.env), **env), cwd=d.work,
                                capture_output=True, text=True, timeout=60)
        lines = [line for line in result.stderr.splitlines() if line.strip()]
        checks.equal(result.returncode, 1, f"with {offered} the program exits with status 1")
        checks.check(len(lines) == 1 and "ぱるきね" in lines[0]
                     and "needs a graphical desktop" in lines[0]
                     and all(name in lines[0] for name in named),
                     f"with {offered} it says in one line that ぱるきね needs a graphical "
                     f"desktop, naming {named}: {result.stderr.strip()!r}")
        checks.check(not os.path.exists(d.ini_path()),
                     f"with {offered} no settings file is written")


def start_weston(d):
    weston = d.spawn("weston", ["weston", "--backend=headless-backend.so", f"--socket={SOCKET}",
                                "--no-config", "--idle-time=0", "--width=1600",
                                "--height=1000"])
    socket = os.path.join(d.env["XDG_RUNTIME_DIR"], SOCKET)
    if not desktop.wait_for(lambda: os.path.exists(socket) or weston.poll() is not None, 20):
        raise Failed("weston did not open its socket")
    if weston.poll() is not None:
        raise Failed(f"weston ended with status {weston.returncode}")


def toplevels(protocol_lines):
    """The xdg_toplevel objects the program made, by their titles, and the
    parents it named for them, from its WAYLAND_DEBUG=client log."""
    titles, parents = {}, {}
    for line in protocol_lines:
        match = re.search(r'-> (xdg_toplevel@\d+)\.set_title\("(.*)"\)', line)
        if match:
            titles[match.group(2)] = match.group(1)
        match = re.search(r"-> (xdg_toplevel@\d+)\.set_parent\((xdg_toplevel@\d+|nil)\)", line)
        if match:
            parents[match.group(1)] = match.group(2)
    return titles, parents


def check_wayland(d, checks):
    env = dict(without_display(d.env), WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="client")
    program = d.start_program(env=env, name="program-wayland")
    app = d.application()
    titles = {child.name: desktop.Node(child) for child in app if child is not None}
    for title in ("ぱるきね", "ステータス"):
        node = titles.get(title)
        checks.check(node is not None and "showing" in node.states,
                     f"on Wayland the window {title} is showing")
    all_lines = d.log_text("program-wayland").splitlines()
    protocol = [line for line in all_lines if line.startswith("[")]
    surfaces, parents = toplevels(protocol)
    main, status = surfaces.get("ぱるきね"), surfaces.get("ステータス")
    checks.check(main is not None and status is not None,
                 f"both windows are xdg toplevels, titled: {surfaces}")
    checks.check(status is not None and main is not None and parents.get(status) == main,
                 "the compositor is told the status window's parent is the main window "
                 f"(set_parent of {status}: {parents.get(status)!r}, main window {main})")
    log_lines = [line for line in all_lines if not line.startswith("[")]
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
    """With both offered the windows come up on the X server, also when the
    compositor WAYLAND_DISPLAY names has ended."""
    for offered, wayland in (("a compositor", SOCKET),
                             ("a compositor that has ended", stale_wayland_socket(d))):
        env = dict(d.env, WAYLAND_DISPLAY=wayland)
        env.pop("QT_QPA_PLATFORM", None)
        program = d.start_program(env=env, name=f"program-both-{wayland}")
        try:
            found = d.x_window("ぱるきね", timeout=30)
        except Failed:
            found = None
        checks.check(found is not None,
                     f"with DISPLAY answering and WAYLAND_DISPLAY naming {offered}, "
                     "the main window is an X11 window")
        d.stop(program)
        if os.path.exists(d.ini_path()):
            os.remove(d.ini_path())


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
