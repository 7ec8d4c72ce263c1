#!/usr/bin/env python3
"""Japanese input through a real input method: fcitx5 with Mozc on X11.

With Mozc switched on for the whole desktop, romaji typed into the main text
box composes into kanji as usual, while the maximum box takes the same keys
as they are: half-width, with no composition in between. mozc_server refuses
to run as root, so as root the run happens as an unprivileged user.

Usage: test_input_method.py PROGRAM
"""

import desktop
from desktop import Failed, wait_for

# The maximum box in the status window, in twips inside its client area.
TXT_MAX = (1305, 30, 645, 270)
# The main window's client area; its text box fills it.
MAIN_CLIENT = (0, 0, 8565, 6885)


def report_lines(status_window):
    """The report's lines as the status window shows them now, or []."""
    for node in status_window.descendants():
        for caption in (node.name, node.text):
            if caption and caption.startswith(("現在の文字数", "最大文字数が")):
                return caption.split("\r\n")
    return []


def body(d, checks):
    d.start_x()
    d.start_session_bus()
    d.start_input_method()
    program = d.start_program()
    main_x = d.x_window("ぱるきね")
    status_x = d.x_window("ステータス")
    app = d.application()
    main_window = desktop.window(app, "ぱるきね")
    status_window = desktop.window(app, "ステータス")
    txt_input = main_window.find(role="text")
    txt_max = status_window.find(role="text")
    if txt_input is None or txt_max is None:
        raise Failed("AT-SPI shows no text box in one of the windows")

    # Romaji into the main text box: composed, converted, committed.
    d.xdotool("windowactivate", "--sync", main_x)
    d.click_twips(main_x, *MAIN_CLIENT)
    active = wait_for(lambda: d.current_input_method() == "mozc", 30, 0.5)
    if not active:
        raise Failed("Mozc is not on in the main text box; fcitx5-remote -n says "
                     f"{d.current_input_method()!r}")
    d.xdotool("type", "--delay", "60", "nihongo")
    d.xdotool("key", "--delay", "300", "space", "Return")
    text = wait_for(lambda: txt_input.refreshed().text == "日本語", 15)
    checks.equal(txt_input.refreshed().text, "日本語",
                 "nihongo, Space, Return in the main text box commits 日本語")
    wait_for(lambda: report_lines(status_window)[:1] == ["現在の文字数：      3 文字"], 15)
    lines = report_lines(status_window)
    checks.equal(lines[:2], ["現在の文字数：      3 文字", "　文字数比較：   -253 文字"],
                 "the report counts the three committed characters against 256")
    if not text:
        return

    # The same input method, still on, must leave the maximum box alone.
    d.click_twips(status_x, *TXT_MAX)
    d.xdotool("key", "ctrl+a")
    d.xdotool("type", "--delay", "60", "12ka")
    wait_for(lambda: txt_max.refreshed().text == "12ka", 10)
    checks.equal(txt_max.refreshed().text, "12ka",
                 "typing 12ka into the maximum box gives 12ka, half-width, uncomposed")
    d.xdotool("key", "ctrl+a")
    d.xdotool("type", "--delay", "60", "300")
    wait_for(lambda: txt_max.refreshed().text == "300", 10)
    checks.equal(txt_max.refreshed().text, "300",
                 "typing 300 into the maximum box gives 300, not ３００")

    # A mouse movement over the text box recounts against the new maximum.
    x, y = d.client_origin(main_x)
    d.xdotool("mousemove", str(x + 200), str(y + 200), "mousemove", str(x + 210), str(y + 210))
    wait_for(lambda: report_lines(status_window)[1:2] == ["　文字数比較：   -297 文字"], 15)
    checks.equal(report_lines(status_window)[:2],
                 ["現在の文字数：      3 文字", "　文字数比較：   -297 文字"],
                 "the next recount compares the three characters with 300")

    status = d.close_by_user(main_x, program)
    checks.equal(status, 0, "the program ends with status 0 when its main window closes")
    checks.equal(d.ini_values(), [("Max", "300"), ("Byte", "0")],
                 "the settings file keeps the maximum as typed")


if __name__ == "__main__":
    desktop.main(
        body,
        commands=("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "dbus-daemon",
                  "dbus-send", "fcitx5", "fcitx5-remote"),
        modules=("pyatspi",),
        unprivileged=True)
