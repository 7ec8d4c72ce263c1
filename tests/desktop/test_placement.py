#!/usr/bin/env python3
"""The status window beside the main window where the window manager places
the main window itself as it maps it.

The desktop's window manager here is the tests' own (placing_wm): it draws
no frames and centres every window as it maps it, wherever the program asked
for it, either just before mapping it or, as KWin without decorations does,
just after. Under each:

- once the main window is mapped, the status window stands with its left
  edge on the main window's right edge, their tops level;
- the user moves the main window without resizing it: the status window
  stays where it is;
- the user resizes the main window: the status window comes beside it again.

Usage: test_placement.py PROGRAM PLACING_WM
"""

import os
import time

import desktop
from desktop import Failed

SCREEN = (1600, 1000)
# How long the program gets to show that it would move the status window
# after a move of the main window; it has handled the move by then.
SETTLE_SECONDS = 2


def geometry(d, window):
    """The window's place and size on the screen, in pixels (no frames)."""
    values = {}
    for line in d.run(["xwininfo", "-id", window]).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def beside(main, status):
    """Whether status stands with its left edge on main's right edge, tops level."""
    return status[0] == main[0] + main[2] and status[1] == main[1]


def check_under(d, checks, when, arguments):
    d.start_x(*SCREEN, window_manager=[d.helpers["placing wm"], *arguments])
    program = d.start_program(name=f"program-{when}")
    main_window = d.x_window("ぱるきね")
    status_window = d.x_window("ステータス")

    main = geometry(d, main_window)
    checks.equal(main[:2], ((SCREEN[0] - main[2]) // 2, (SCREEN[1] - main[3]) // 2),
                 f"the window manager put the main window in the middle of the screen {when}")
    placed = desktop.wait_for(
        lambda: beside(geometry(d, main_window), geometry(d, status_window)), 10)
    checks.check(placed, f"placed {when}, the status window stands beside the main window: "
                 f"main {geometry(d, main_window)}, status {geometry(d, status_window)}")

    status = geometry(d, status_window)
    d.xdotool("windowmove", main_window, "100", "80")
    if not desktop.wait_for(lambda: geometry(d, main_window)[:2] == (100, 80), 10):
        raise Failed(f"the main window did not move: {geometry(d, main_window)}")
    time.sleep(SETTLE_SECONDS)
    checks.equal(geometry(d, status_window), status,
                 f"placed {when}, moving the main window without resizing it leaves the "
                 "status window")

    d.xdotool("windowsize", main_window, str(main[2] + 40), str(main[3]))
    follows = desktop.wait_for(
        lambda: beside(geometry(d, main_window), geometry(d, status_window)), 10)
    checks.check(follows, f"placed {when}, resizing the main window brings the status window "
                 f"beside it: main {geometry(d, main_window)}, "
                 f"status {geometry(d, status_window)}")
    d.stop(program)
    os.remove(d.ini_path())


def body(d, checks):
    for when, arguments in (("before mapping", []), ("after mapping", ["--after-mapping"])):
        check_under(d, checks, when, arguments)


if __name__ == "__main__":
    desktop.main(body, commands=("Xvfb", "xdotool", "xwininfo"), helpers=("placing wm",))
