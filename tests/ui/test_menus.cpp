// The menu bar and its commands, from the menus and from the shortcuts with
// the focus in the text box.

#include "window_test.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Looks a command up by object name anywhere under the main window and returns null when no child
// has that name, which commands and aboutShowsVersionAndLicence check with QVERIFY before using
// it.
QAction* Command(frmMain& main, const QString& name) {
    return main.findChild<QAction*>(name);
}

} // namespace

// Unlike TestWindows, which passes false and calls windows().Start() in each test, this fixture
// passes true and never starts the windows itself, so each test begins from the fixture's ready
// main window.
class TestMenus : public WindowTest {
    Q_OBJECT

public:
    TestMenus() : WindowTest(true) {}

private slots:
    // The wait is skipped when the base set-up already failed, so a broken set-up is reported once
    // and not again as a timeout. An active window is needed because the shortcut rows of commands
    // require the focus to be in the text box.
    void init() {
        WindowTest::init();
        if (!QTest::currentTestFailed()) {
            QVERIFY(QTest::qWaitForWindowActive(&Main()));
        }
    }

    void menuBar_data();
    void menuBar();
    void commands_data();
    void commands();
    void cutAllThenPasteRestores();
    void recountAfterCommand_data();
    void recountAfterCommand();
    void undoAndRedoAfterCommands();
    void newOnAnEmptyTextRecounts();
    void aboutShowsVersionAndLicence();
};

// Each row is one top-level menu, and its data tag is the menu's object name, which menuBar uses
// to find the menu's place in the bar. Item names containing "Ber" are separators, listed with an
// empty caption and an empty shortcut.
void TestMenus::menuBar_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("shortcuts");

    QTest::newRow("mnuFile") << "ﾌｧｲﾙ(&F)" << QStringList{"mnuFileNew", "mnuFileBer", "mnuFileExit"}
                             << QStringList{"新規作成(&O)", "", "終了(&X)"}
                             << QStringList{"Ctrl+N", "", ""};
    QTest::newRow("mnuEdita") << "編集(&E)"
                              << QStringList{"mnuEditCut",  "mnuEditCopy",   "mnuEditOver",
                                             "mnuEditBer1", "mnuEditCutAll", "mnuEditCopyAll"}
                              << QStringList{"切り取り(&X)",       "コピー(&C)",
                                             "張り付け(&V)",       "",
                                             "全体を切り取り(&W)", "全体をコピー(&E)"}
                              << QStringList{"Ctrl+X", "Ctrl+C", "Ctrl+V", "", "Ctrl+W", "Ctrl+E"};
    QTest::newRow("mnuView") << "表示(&V)" << QStringList{"mnuViewDetails"}
                             << QStringList{"詳細(&D)"} << QStringList{"F9"};
    QTest::newRow("mnuHelp") << "ﾍﾙﾌﾟ(&H)" << QStringList{"mnuHelpAbout"}
                             << QStringList{"バージョン情報(&A)"} << QStringList{""};
}

void TestMenus::menuBar() {
    QFETCH(QString, menu);
    QFETCH(QStringList, names);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, shortcuts);

    frmMain& main = Main();
    const QList<QAction*> bar = main.menuBar()->actions();
    // The expected order of the top-level menus. Indexing it with the data tag checks each menu's
    // position as well as its name, and the size check above rules out extra menus.
    const QStringList order{"mnuFile", "mnuEdita", "mnuView", "mnuHelp"};
    QCOMPARE(bar.size(), order.size());
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    QAction* menuAction = bar.at(order.indexOf(name));
    QCOMPARE(menuAction->objectName(), name);
    QCOMPARE(menuAction->text(), menu);

    const QList<QAction*> items = menuAction->menu()->actions();
    QStringList gotNames, gotCaptions, gotShortcuts;
    for (const QAction* item : items) {
        gotNames << item->objectName();
        // A separator's own text is not compared; it is recorded as an empty string to match the
        // empty captions in the data.
        gotCaptions << (item->isSeparator() ? QString() : item->text());
        // PortableText gives the "Ctrl+N" form whatever the platform or locale, and an item with
        // no shortcut yields an empty string.
        gotShortcuts << item->shortcut().toString(QKeySequence::PortableText);
        // An item is a separator exactly when its name contains "Ber", in both directions.
        QCOMPARE(item->isSeparator(), item->objectName().contains(QStringLiteral("Ber")));
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotCaptions, captions);
    QCOMPARE(gotShortcuts, shortcuts);
}

// Every row runs twice, once triggered from the menu and once by its shortcut. Line breaks come
// out as CRLF: cutting 1..4 of "ab\ncd" leaves "ad" and puts "b\r\nc" on the clipboard. Pasting
// turns each of \r, \r\n and \n into one CRLF, so "\n\r" becomes two breaks. Cut or copy with
// nothing selected still writes the clipboard once, leaving it empty. Paste and New never write
// it.
void TestMenus::commands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("byShortcut");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("clipboard"); // null: no text on the clipboard
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("clipboardAfter");
    QTest::addColumn<int>("clipboardWrites");

    struct Row {
        const char* name;
        const char* command;
        QString text;
        int selStart;
        int selEnd;
        QString clipboard;
        QString textAfter;
        QString clipboardAfter;
        int writes;
    };
    // A null string, unlike "", makes commands skip setting the clipboard, so the "paste no text"
    // row starts without text on it.
    const QString none;
    const std::vector<Row> rows{
        {"cut selection", "mnuEditCut", "abcdef", 1, 3, "z", "adef", "bc", 1},
        {"cut across a line break", "mnuEditCut", "ab\ncd", 1, 4, "z", "ad", "b\r\nc", 1},
        {"cut nothing selected", "mnuEditCut", "abc", 1, 1, "z", "abc", "", 1},
        {"copy selection", "mnuEditCopy", "abcdef", 2, 5, "z", "abcdef", "cde", 1},
        {"copy nothing selected", "mnuEditCopy", "abc", 3, 3, "z", "abc", "", 1},
        {"paste over selection", "mnuEditOver", "abcd", 1, 3, "XY", "aXYd", "XY", 0},
        {"paste at caret", "mnuEditOver", "ab", 1, 1, "X\nY", "aX\r\nYb", "X\r\nY", 0},
        {"paste every kind of line break", "mnuEditOver", "ab", 1, 1, "\rX\r\nY\n\rZ\n",
         "a\r\nX\r\nY\r\n\r\nZ\r\nb", "\r\nX\r\nY\r\n\r\nZ\r\n", 0},
        {"paste no text deletes selection", "mnuEditOver", "abcd", 1, 3, none, "ad", "", 0},
        {"cut all", "mnuEditCutAll", "a\nあ", 0, 0, "z", "", "a\r\nあ", 1},
        {"copy all", "mnuEditCopyAll", "a\nあ", 1, 2, "z", "a\r\nあ", "a\r\nあ", 1},
        {"new", "mnuFileNew", "a\nあ", 1, 2, "z", "", "z", 0},
    };
    for (const Row& row : rows) {
        for (const bool byShortcut : {false, true}) {
            // The tags read like "cut selection, menu" and "cut selection, shortcut".
            QTest::addRow("%s, %s", row.name, byShortcut ? "shortcut" : "menu")
                << QString::fromLatin1(row.command) << byShortcut << row.text << row.selStart
                << row.selEnd << row.clipboard << row.textAfter << row.clipboardAfter << row.writes;
        }
    }
}

void TestMenus::commands() {
    QFETCH(QString, command);
    QFETCH(bool, byShortcut);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, clipboard);
    QFETCH(QString, textAfter);
    QFETCH(QString, clipboardAfter);
    QFETCH(int, clipboardWrites);

    frmMain& main = Main();
    main.txtInput->SetText(text);
    Select(main, selStart, selEnd);
    // A null clipboard value leaves the clipboard as it stands.
    if (!clipboard.isNull()) {
        QGuiApplication::clipboard()->setText(clipboard);
    }
    QAction* action = Command(main, command);
    QVERIFY(action != nullptr);
    // The spy starts after the set-up, so the setText just above is not counted among the writes.
    QSignalSpy writes(QGuiApplication::clipboard(), &QClipboard::dataChanged);

    if (byShortcut) {
        // Keys go to the text box, so the shortcut only works if the box really holds the focus,
        // which init's wait for an active window provides.
        QCOMPARE(QApplication::focusWidget(), main.txtInput);
        const QKeySequence key = action->shortcut();
        // Only the first chord of the shortcut is sent; every shortcut in the menus is a single
        // chord.
        QTest::keyClick(main.txtInput, key[0].key(), key[0].keyboardModifiers());
    } else {
        action->trigger();
    }

    QCOMPARE(main.txtInput->Text(), textAfter);
    QCOMPARE(forms::Clipboard::GetText(), clipboardAfter);
    // One set-text: the clipboard is not cleared first.
    QCOMPARE(writes.count(), clipboardWrites);
}

// The text mixes a no-break space, a tab, an empty line and half-width katakana. Getting it back
// unchanged shows that Cut All followed by Paste neither doubles nor drops CRLF breaks and loses
// no character.
void TestMenus::cutAllThenPasteRestores() {
    frmMain& main = Main();
    const QString text = QStringLiteral("一行目\u00A0\t\r\n\r\nｶﾀｶﾅ and ASCII\r\n");
    main.txtInput->SetText(text);
    main.mnuEditCutAll->trigger();
    QCOMPARE(main.txtInput->Text(), QString());
    main.mnuEditOver->trigger();
    QCOMPARE(main.txtInput->Text(), text);
}

// The six figures, as the rows bear out, are the text count, that count minus the maximum, the
// selection, the text minus the selection, the clipboard, and that remainder plus the clipboard.
// After paste, "xyzcd" gives 5, 5-256=-251, 0, 5, 3 and 5+3=8. Copy and Copy All change no text,
// so their new clipboard count only appears after the mouse moves.
void TestMenus::recountAfterCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<Figures>("atOnce");
    QTest::addColumn<Figures>("afterMouse");

    // Text "abcd" with "ab" selected and "xyz" on the clipboard:
    // 4, -252, 2, 2, 3, 5 before the command.
    using F = Figures;
    QTest::newRow("new") << "mnuFileNew" << F{0, -256, 0, 0, 3, 3} << F{0, -256, 0, 0, 3, 3};
    QTest::newRow("cut") << "mnuEditCut" << F{2, -254, 0, 2, 2, 4} << F{2, -254, 0, 2, 2, 4};
    QTest::newRow("cut all") << "mnuEditCutAll" << F{0, -256, 0, 0, 4, 4} << F{0, -256, 0, 0, 4, 4};
    QTest::newRow("paste") << "mnuEditOver" << F{5, -251, 0, 5, 3, 8} << F{5, -251, 0, 5, 3, 8};
    QTest::newRow("copy shows later")
        << "mnuEditCopy" << F{4, -252, 2, 2, 3, 5} << F{4, -252, 2, 2, 2, 4};
    QTest::newRow("copy all shows later")
        << "mnuEditCopyAll" << F{4, -252, 2, 2, 3, 5} << F{4, -252, 2, 2, 4, 6};
}

void TestMenus::recountAfterCommand() {
    QFETCH(QString, command);
    QFETCH(Figures, atOnce);
    QFETCH(Figures, afterMouse);

    frmMain& main = Main();
    frmStatus& status = Status();
    main.txtInput->SetText(QStringLiteral("abcd"));
    Select(main, 0, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    MoveMouseOver(main);
    // The baseline, shown once a mouse movement has recounted: "abcd" with "ab" selected and "xyz"
    // on the clipboard.
    QTRY_COMPARE(status.lblStatus->Caption(), Report({4, -252, 2, 2, 3, 5}, false));

    Command(main, command)->trigger();
    // No waiting here, so a command that changes the text must have recounted by the time trigger
    // returns.
    QCOMPARE(status.lblStatus->Caption(), Report(atOnce, false));
    MoveMouseOver(main);
    QTRY_COMPARE(status.lblStatus->Caption(), Report(afterMouse, false));
}

void TestMenus::undoAndRedoAfterCommands() {
    frmMain& main = Main();
    // Typed by key so that the text has an undo history of its own.
    QTest::keyClicks(main.txtInput, "abc");
    Select(main, 1, 2);
    QTest::keyClick(main.txtInput, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(main.txtInput->Text(), QStringLiteral("ac"));

    // The shortcut cut is part of the box's undo history, so undo brings back the "b".
    QTest::keySequence(main.txtInput, QKeySequence::Undo);
    QCOMPARE(main.txtInput->Text(), QStringLiteral("abc"));
    QTest::keySequence(main.txtInput, QKeySequence::Redo);
    QCOMPARE(main.txtInput->Text(), QStringLiteral("ac"));

    // New empties the box as an edit that can be undone, so it does not wipe the undo history.
    main.mnuFileNew->trigger();
    QCOMPARE(main.txtInput->Text(), QString());
    QTest::keySequence(main.txtInput, QKeySequence::Undo);
    QCOMPARE(main.txtInput->Text(), QStringLiteral("ac"));

    // The box's own context menu is still there beside the menu bar.
    QCOMPARE(main.txtInput->contextMenuPolicy(), Qt::DefaultContextMenu);
}

// The text starts empty, so New changes nothing in it, yet it still recounts.
void TestMenus::newOnAnEmptyTextRecounts() {
    frmMain& main = Main();
    frmStatus& status = Status();
    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    MoveMouseOver(main);
    QTRY_COMPARE(status.lblStatus->Caption(), Report({0, -256, 0, 0, 3, 3}, false));

    // Changes that bring no recount of their own: the new clipboard text and
    // the new maximum show at the next recount, which New on the empty text
    // brings at once.
    QGuiApplication::clipboard()->setText(QStringLiteral("uvwxy"));
    status.txtMax->SetText(QStringLiteral("10"));
    // Queued events are handled first, so any recount the clipboard or maximum change could bring
    // has already happened before the caption is checked.
    QCoreApplication::processEvents();
    QCOMPARE(status.lblStatus->Caption(), Report({0, -256, 0, 0, 3, 3}, false));
    main.mnuFileNew->trigger();
    // The new maximum gives 0-10=-10, and the new clipboard text "uvwxy" counts 5.
    QCOMPARE(status.lblStatus->Caption(), Report({0, -10, 0, 0, 5, 5}, false));
}

void TestMenus::aboutShowsVersionAndLicence() {
    frmMain& main = Main();
    main.txtInput->SetText(QStringLiteral("abc"));
    // Taken before the dialog opens, so the end of the test can show the dialog left the report as
    // it was.
    const QString report = Status().lblStatus->Caption();
    QAction* command = Command(main, QStringLiteral("mnuHelpAbout"));
    QVERIFY(command != nullptr);
    command->trigger();
    // The dialog is a QMessageBox named frmAbout and parented under the main window.
    QMessageBox* about = main.findChild<QMessageBox*>(QStringLiteral("frmAbout"));
    QVERIFY(about != nullptr);
    // QTRY allows for the dialog being shown through the event loop after trigger returns.
    QTRY_VERIFY(about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("バージョン情報"));
    // value() gives an empty string for a missing line, so a short text fails the comparison
    // instead of reading out of range.
    const QStringList lines = about->text().split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("ぱるきね"));
    QCOMPARE(lines.value(1), QStringLiteral("バージョン 2.00.0001"));
    QVERIFY2(about->text().contains(QStringLiteral("MIT ライセンス")), qPrintable(about->text()));
    QVERIFY(about->windowModality() != Qt::NonModal);

    // OK closes it and takes it away; the text and the report stay.
    QPointer<QMessageBox> closed(about);
    about->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(closed.isNull());
    QCOMPARE(main.txtInput->Text(), QStringLiteral("abc"));
    QCOMPARE(Status().lblStatus->Caption(), report);
}

QTEST_MAIN(TestMenus)
#include "test_menus.moc"
