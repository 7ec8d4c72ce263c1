#!/usr/bin/env python3
"""Both windows as a screen reader reads them, through AT-SPI, on X11.

The main window offers its menus with their shortcuts and the text box; the
status window offers its labels as static text, the maximum box and the unit
check box. Ticking the check box through its accessible action, as screen
readers and on-screen keyboards do, runs the same handler as a click: the
unit word and the report switch to bytes. When the report turns red or black,
or the message for a maximum that is no number appears, a notification of the
report's shows with its text, which a screen reader speaks wherever the focus
is; the focus stays in the text box. The maximum box is named after its
caption and read whole at any offset, the caret at the end included; a
character BackSpace or Delete removes from the text box is told with the
character, not as a blank.

Usage: test_screen_reader.py PROGRAM
"""

import time

import desktop
from desktop import Failed, wait_for

MENUS = [
    ("menu item", "ﾌｧｲﾙ(F)", [
        ("menu item", "新規作成(O)", "Ctrl+N"),
        ("separator", "", None),
        ("menu item", "終了(X)", None),
    ]),
    ("menu item", "編集(E)", [
        ("menu item", "切り取り(X)", "Ctrl+X"),
        ("menu item", "コピー(C)", "Ctrl+C"),
        ("menu item", "張り付け(V)", "Ctrl+V"),
        ("separator", "", None),
        ("menu item", "全体を切り取り(W)", "Ctrl+W"),
        ("menu item", "全体をコピー(E)", "Ctrl+E"),
    ]),
    ("menu item", "表示(V)", [
        ("menu item", "詳細(D)", "F9"),
    ]),
    ("menu item", "ﾍﾙﾌﾟ(H)", [
        ("menu item", "バージョン情報(A)", None),
    ]),
]

# The status window's controls in reading order; the rule Label2 (index 4)
# is decoration and is left to the toolkit.
LABEL1, TXT_MAX, LBL_PRINT, LBL_STATUS, LABEL2, CHK_BYTE = range(6)


def report(unit, current, maximum=256):
    """The eight report lines for a text of `current` units, nothing
    selected and nothing on the clipboard, as split at CR LF."""
    def line(head, figure):
        return "　" * (7 - len(head)) + head + f"{figure:>7} " + unit

    return [line("現在の文字数：", current), line("文字数比較：", current - maximum), "",
            line("選択文字数：", 0), line("削除後文字数：", current), "",
            line("貼付文字数：", 0), line("貼付後文字数：", current), ""]


def caption(node):
    """What a label shows: its text where it offers one, else its name."""
    return node.text if node.text is not None else node.name


def key_binding(node):
    try:
        action = node.accessible.queryAction()
        return action.getKeyBinding(0) or None
    except NotImplementedError:
        return None


def check_main_window(checks, main):
    checks.check("showing" in main.states, "the main window ぱるきね is showing")
    bar = main.find(role="menu bar")
    if bar is None:
        checks.fail("the main window has no menu bar")
        return
    seen = []
    for menu in bar.children():
        popup = menu.find(role="popup menu")
        items = popup.children() if popup else []
        seen.append((menu.role, menu.name,
                     [(item.role, item.name,
                       key_binding(item) if item.name in SHORTCUT_ITEMS else None)
                      for item in items]))
    checks.equal(seen, MENUS, "the menu bar reads ﾌｧｲﾙ, 編集, 表示 and ﾍﾙﾌﾟ with their items and shortcuts")

    text_box = main.find(role="text")
    checks.check(text_box is not None and {"editable", "multi line", "focused"} <= text_box.states,
                 "the main text box is an editable multi-line text with the keyboard focus")


SHORTCUT_ITEMS = {item[1] for _, _, items in MENUS for item in items if item[2]}


def status_controls(status):
    controls = [node for node in status.descendants() if node.role != "filler"]
    if len(controls) != 6:
        raise Failed(f"the status window shows {len(controls)} controls, not 6: {controls}")
    return controls


def check_labels(checks, controls, captions, when):
    """Each label is static text: its name is its caption, which a screen
    reader speaks, and so is its text, which it reviews line by line."""
    for index, expected in captions.items():
        node = controls[index]
        checks.equal((node.role, node.name, node.text), ("label", expected, expected),
                     f"{('Label1', '', 'lblPrint', 'lblStatus')[index]} {when} reads as a "
                     "label with its caption as name and text")


class Notifications:
    """The notifications the program shows, as a screen reader hears of
    them: the AT-SPI events of objects that start showing."""

    def __init__(self, pyatspi):
        from gi.repository import GLib

        self._context = GLib.MainContext.default()
        self.heard = []
        pyatspi.Registry.registerEventListener(self._on_showing, "object:state-changed:showing")

    def _on_showing(self, event):
        try:
            if event.detail1 and event.source.getRoleName() == "notification":
                parent = event.source.parent
                self.heard.append((event.source.name, parent.name if parent else None))
        except Exception:  # the object may be gone by now
            pass

    def wait(self, count, timeout=10):
        """Handles events until `count` notifications came, or the time is up."""
        deadline = time.monotonic() + timeout
        while len(self.heard) < count and time.monotonic() < deadline:
            while self._context.iteration(False):
                pass
            time.sleep(0.05)
        return self.heard


class TextChanges:
    """The text changes of one object, as a screen reader hears of them."""

    def __init__(self, pyatspi, name):
        from gi.repository import GLib

        self._context = GLib.MainContext.default()
        self._name = name
        self.heard = []
        pyatspi.Registry.registerEventListener(self._on_change, "object:text-changed")

    def _on_change(self, event):
        try:
            if event.source.name == self._name:
                kind = event.type.split(":")[-1]
                self.heard.append((kind, event.detail1, event.any_data))
        except Exception:  # the object may be gone by now
            pass

    def wait(self, wanted, timeout=10):
        """Handles events until wanted(heard) holds, or the time is up."""
        deadline = time.monotonic() + timeout
        while not wanted(self.heard) and time.monotonic() < deadline:
            while self._context.iteration(False):
                pass
            time.sleep(0.05)
        return self.heard


def check_maximum_box(d, checks, controls):
    """The maximum box as a reader meets it: named after its caption, and its
    whole value as the line, and the word, wherever the caret stands."""
    pyatspi = d.atspi()
    txt_max = controls[TXT_MAX]
    checks.equal(txt_max.name, "最大文字数", "the maximum box is named after its caption")
    labelled_by = [
        [relation.getTarget(i).name for i in range(relation.getNTargets())]
        for relation in txt_max.accessible.getRelationSet()
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY]
    checks.equal(labelled_by, [[controls[LABEL1].name]], "the maximum box is labelled by Label1")
    label_for = [
        [relation.getTarget(i).name for i in range(relation.getNTargets())]
        for relation in controls[LABEL1].accessible.getRelationSet()
        if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR]
    checks.equal(label_for, [["最大文字数"]], "Label1 is the label for the maximum box")
    text = txt_max.accessible.queryText()
    read = {}
    for offset in range(text.characterCount + 1):
        for name, boundary in (("line", pyatspi.TEXT_BOUNDARY_LINE_START),
                               ("word", pyatspi.TEXT_BOUNDARY_WORD_START)):
            read[(name, offset)] = text.getTextAtOffset(offset, boundary)[0]
    checks.equal(set(read.values()), {"256"},
                 "the line and the word at every offset of the maximum box, its end included, "
                 "are the whole value")
    # A reader speaks a line run of attributes by run: one run, one reading.
    runs = {tuple(text.getAttributeRun(offset, False)[1:])
            for offset in range(text.characterCount + 1)}
    checks.equal(runs, {(0, 3)}, "the maximum box's value is one run of attributes")


def check_deleted_characters(d, checks, main):
    """BackSpace and Delete in the text box, as a reader hears of them."""
    changes = TextChanges(d.atspi(), "本文")
    text_box = main.find(role="text")
    text_box.accessible.queryEditableText().setTextContents("あいうえ")
    window = d.x_window("ぱるきね")
    d.xdotool("windowactivate", "--sync", window)
    d.xdotool("key", "--window", window, "ctrl+End", "BackSpace", "Left", "Delete")
    deletes = lambda heard: [(offset, text) for kind, offset, text in heard if kind == "delete"]
    changes.wait(lambda heard: len(deletes(heard)) >= 3)
    # The first removal is the whole text replaced by setTextContents.
    checks.equal(deletes(changes.heard)[1:], [(3, "え"), (2, "う")],
                 "BackSpace and Delete tell the characters they removed")


def check_notifications(d, checks, main, status):
    notifications = Notifications(d.atspi())
    # The program hears of a new listener through the registry.
    notifications.wait(1, timeout=2)
    text_box = main.find(role="text")
    contents = text_box.accessible.queryEditableText()
    # Each step waits for what it brings before the next: a reader reads the
    # notification's text when it gets to the event.
    contents.setTextContents("あ" * 257)
    over = "最大文字数を超えています。\r\n" + "\r\n".join(report("文字", 257))
    checks.equal(notifications.wait(1), [(over, "\r\n".join(report("文字", 257)))],
                 "turning red shows a notification of the report with the report's text")
    contents.insertText(257, "あ", 1)
    contents.deleteText(3, 258)
    within = "最大文字数以内です。\r\n" + "\r\n".join(report("文字", 3))
    checks.equal([name for name, _ in notifications.wait(2)], [over, within],
                 "turning black shows one; a recount that stays red shows none")
    status_controls(status)[TXT_MAX].accessible.queryEditableText().setTextContents("x")
    contents.insertText(3, "あ", 1)
    checks.equal([name for name, _ in notifications.wait(3)][2:],
                 ["最大文字数が数値として認識できません"],
                 "the message for a maximum that is no number shows one")
    checks.check("focused" in text_box.refreshed().states,
                 "the text box keeps the keyboard focus through the notifications")


def body(d, checks):
    d.start_x()
    d.start_session_bus()
    d.start_program()
    app = d.application()
    main = desktop.window(app, "ぱるきね")
    status = desktop.window(app, "ステータス")

    check_main_window(checks, main)

    checks.check("showing" in status.states, "the status window ステータス is showing")
    controls = status_controls(status)
    check_labels(checks, controls,
                 {LABEL1: "　最大文字数：", LBL_PRINT: "文字", LBL_STATUS: ""}, "at start")
    txt_max, chk_byte = controls[TXT_MAX], controls[CHK_BYTE]
    checks.check(txt_max.role == "text" and txt_max.text == "256" and "editable" in txt_max.states,
                 "the maximum box is an editable text holding 256")
    checks.check(chk_byte.role == "check box" and chk_byte.name == "バイト数で判別する"
                 and "checked" not in chk_byte.states and "Toggle" in chk_byte.actions,
                 "the unit box is an unticked check box バイト数で判別する with a Toggle action")
    focusable = [i for i, node in enumerate(controls) if "focusable" in node.states]
    checks.equal(focusable, [TXT_MAX, CHK_BYTE],
                 "only the maximum box and the check box take the keyboard focus")

    # Japanese text arrives the way an on-screen keyboard or a braille
    # display gives it: through the text box's editable text.
    text_box = main.find(role="text")
    text_box.accessible.queryEditableText().setTextContents("あいう")
    lbl_print, lbl_status = (lambda: status_controls(status)[LBL_PRINT],
                             lambda: status_controls(status)[LBL_STATUS])
    wait_for(lambda: caption(lbl_status()).split("\r\n") == report("文字", 3), 15)
    checks.equal(caption(lbl_status()).split("\r\n"), report("文字", 3),
                 "a change of the text recounts: three characters in the report")

    # Through the action, as a screen reader ticks it: the handler runs.
    for ticked, unit, count in ((True, "バイト", 6), (False, "文字", 3)):
        chk_byte.do_action("Toggle")
        wait_for(lambda: ("checked" in chk_byte.refreshed().states) == ticked, 10)
        checks.equal("checked" in chk_byte.refreshed().states, ticked,
                     f"the Toggle action {'ticks' if ticked else 'clears'} the check box")
        wait_for(lambda: caption(lbl_print()) == " " + unit, 10)
        checks.equal(caption(lbl_print()), " " + unit,
                     f"the unit word becomes ' {unit}' at once")
        wait_for(lambda: caption(lbl_status()).split("\r\n") == report(unit, count), 10)
        checks.equal(caption(lbl_status()).split("\r\n"), report(unit, count),
                     f"the report recounts in {unit} at once")
        if ticked:
            check_labels(checks, status_controls(status),
                         {LBL_PRINT: " バイト", LBL_STATUS: "\r\n".join(report("バイト", 6))},
                         "after the action")

    check_maximum_box(d, checks, status_controls(status))
    checks.equal(main.find(role="text").name, "本文", "the text box has a name a reader can say")
    check_deleted_characters(d, checks, main)
    check_notifications(d, checks, main, status)


if __name__ == "__main__":
    desktop.main(
        body,
        commands=("Xvfb", "openbox", "xdotool", "xprop", "dbus-daemon", "dbus-send"),
        modules=("pyatspi",))
