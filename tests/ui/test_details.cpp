// The details window: its figures for the whole text and the selection
// against the figures measured afresh, the line cache behind them through
// random edits, F9 and the user's close, and its entry in the settings file.

#include "platform/figures.h"
#include "platform/forms/label.h"
#include "platform/qtext.h"
#include "ui/line_figures.h"
#include "window_test.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>

namespace {

// A column of the window as its labels read, top to bottom.
QStringList Column(const std::array<forms::Label*, frmDetails::kRowCount>& labels) {
    QStringList texts;
    for (const forms::Label* label : labels) {
        texts << label->Caption();
    }
    return texts;
}

// The same column as the figures of `text` would fill it.
QStringList Expected(const platform::TextFigures& f) {
    QStringList texts;
    // The order here must match the window's rows from top to bottom, because Column reads the
    // labels in array order and QCOMPARE compares the two lists item by item.
    for (const std::int64_t value : {f.graphemes, f.graphemesWithoutBlanks, f.codePoints,
                                     f.utf16Units, f.utf8Bytes, f.cp932Bytes, f.lines}) {
        texts << QString::number(value);
    }
    texts << frmDetails::ManuscriptText(f.manuscriptRows);
    return texts;
}

// The reference figures are counted from scratch on each call, so every comparison checks the
// window's cached or updated figures against an independent count.
platform::TextFigures Measured(const QString& text) {
    return platform::Measure(platform::View(text));
}

// The document's text with LF between its lines: positions in the document
// are positions in it.
QString DocumentText(const QTextDocument& document) {
    // toRawText separates blocks with QChar::ParagraphSeparator, one unit per break, so replacing
    // it with LF keeps the length and every offset unchanged.
    QString text = document.toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

} // namespace

class TestDetails : public WindowTest {
    Q_OBJECT

public:
    TestDetails() : WindowTest(true) {}

private slots:
    void figures_data();
    void figures();
    void manuscriptText_data();
    void manuscriptText();
    void cacheFollowsRandomEdits();
    void typingMeasuresOneLine();
    void selectionMovedKeepingItsLength();
    void f9ShowsAndHides();
    void userCloseHides();
    void settings_data();
    void settings();
};

void TestDetails::figures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");

    // family.size() counts UTF-16 units, joiners included, so the selection in the family row
    // starts at offset 2, just after "家族", and ends one unit past the emoji, taking in "と".
    const QString family = QStringLiteral("👨‍👩‍👧");
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("one line, part selected") << "あいうえお" << 1 << 3;
    QTest::newRow("combining mark") << "か\u3099き\u309Aく" << 0 << 2;
    QTest::newRow("family emoji in a selection")
        << QStringLiteral("家族%1と😀です").arg(family) << 2 << 2 + family.size() + 1;
    // The text is ten units long, and the selection 0 to 9 leaves out only the final "e".
    QTest::newRow("blanks and tabs") << "a b\u3000c\td\n\u3000e" << 0 << 9;
    QTest::newRow("blank lines across") << "あ\n\n\nい" << 0 << 5;
    // The selection 2 to 4 holds "c\n", the last letter and the final break.
    QTest::newRow("final line break, selected") << "abc\n" << 2 << 4;
    QTest::newRow("two final line breaks") << "abc\n\n" << 3 << 5;
    // The offsets run あ0 い1 \n2 う3 え4 \n5 お6, so the selection 1 to 6 stops just before お, where
    // the third line starts.
    QTest::newRow("selection ends where a line starts") << "あい\nうえ\nお" << 1 << 6;
    // Offset 2 is the first line's break, and 8 is the end of the text, so the selection starts on
    // a break.
    QTest::newRow("selection starts at a line's end") << "あい\nうえ\nおか" << 2 << 8;
    QTest::newRow("across many lines")
        << "「会話」\nabcd efgh\n\n、。ぶら下がり\n" + QString(400, QChar(0x3042)) + "\n終わり。"
        << 3 << 420;
    QTest::newRow("Shift-JIS lacks some") << "café ①〜ｶﾞ😀\n二行目" << 1 << 12;
}

void TestDetails::figures() {
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);

    frmMain& main = Main();
    main.txtInput->SetText(text);
    Select(main, selStart, selEnd);
    main.mnuViewDetails->trigger();
    frmDetails& details = main.Details();
    QVERIFY(details.isVisible());
    QCOMPARE(Column(details.lblWhole), Expected(Measured(text)));
    QCOMPARE(Column(details.lblSelection),
             Expected(Measured(text.mid(selStart, selEnd - selStart))));

    // Typed while shown: the figures follow with the recount.
    QTextCursor cursor = main.txtInput->textCursor();
    // The selection is dropped so that the typed text goes in at the caret instead of replacing
    // the selected text.
    cursor.clearSelection();
    main.txtInput->setTextCursor(cursor);
    Type(main.txtInput, QStringLiteral("x\nが"));
    const QString after = DocumentText(*main.txtInput->document());
    QCOMPARE(Column(details.lblWhole), Expected(Measured(after)));
    // With no selection, the column must show what default-constructed figures give.
    QCOMPARE(Column(details.lblSelection), Expected({}));
    // Shift+Home selects back to the start of the caret's line, the one begun by the typed break,
    // so the offsets are read back from the cursor and not worked out here.
    QTest::keyClick(main.txtInput, Qt::Key_Home, Qt::ShiftModifier);
    const QTextCursor selected = main.txtInput->textCursor();
    QVERIFY(selected.hasSelection());
    QCOMPARE(Column(details.lblSelection),
             Expected(Measured(after.mid(selected.selectionStart(),
                                         selected.selectionEnd() - selected.selectionStart()))));
}

void TestDetails::manuscriptText_data() {
    QTest::addColumn<qint64>("rows");
    QTest::addColumn<QString>("shown");
    // The rows show 20 rows to a sheet: 20 rows fill one sheet, and 21 need a second sheet that
    // holds one row.
    QTest::newRow("none") << qint64{0} << "0 枚 0 行";
    QTest::newRow("one row") << qint64{1} << "1 枚 1 行";
    QTest::newRow("a full sheet") << qint64{20} << "1 枚 20 行";
    QTest::newRow("one row on the second") << qint64{21} << "2 枚 1 行";
}

void TestDetails::manuscriptText() {
    QFETCH(qint64, rows);
    QFETCH(QString, shown);
    QCOMPARE(frmDetails::ManuscriptText(rows), shown);
}

void TestDetails::cacheFollowsRandomEdits() {
    // Edits of every kind a user makes, joining and splitting lines, then
    // undone and redone, against the figures measured afresh after each.
    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("一行目\n\nabc def\n「二」、。\n"));
    ui::LineFigures figures;
    figures.Attach(box.document());
    const QStringList pieces{"a",      "あ", "\n",     "\n\n", "か\u3099", "👨‍👩‍👧",
                             "\u3000", "\t", "、。」", "「xy", "ab\ncd",   "😀",
                             " ",      "①"};
    // A fixed seed makes every run the same, so a failing round can be reproduced.
    QRandomGenerator random(22);
    const auto check = [&](const char* step, int round) {
        const QString text = DocumentText(*box.document());
        QVERIFY2(figures.Whole() == Measured(text),
                 qPrintable(QStringLiteral("%1 at round %2").arg(step).arg(round)));
        // Both ends are drawn from 0 to the size inclusive and then ordered, so empty ranges and
        // ranges that reach the end of the text are checked too.
        const int a = random.bounded(static_cast<int>(text.size() + 1));
        const int b = random.bounded(static_cast<int>(text.size() + 1));
        const int start = std::min(a, b);
        const int end = std::max(a, b);
        QVERIFY2(figures.Range(start, end) == Measured(text.mid(start, end - start)),
                 qPrintable(QStringLiteral("%1 at round %2, range %3-%4")
                                .arg(step)
                                .arg(round)
                                .arg(start)
                                .arg(end)));
    };
    for (int round = 0; round < 400; ++round) {
        // characterCount includes the final paragraph separator, so subtracting one gives the
        // text's length, and 0 to size are the valid positions.
        const int size = box.document()->characterCount() - 1;
        QTextCursor cursor(box.document());
        const int a = random.bounded(size + 1);
        // The span is at most five positions past a and is clipped to the end of the text.
        const int b = std::min(size, a + static_cast<int>(random.bounded(6)));
        cursor.setPosition(a);
        // Only one time in three does the cursor hold a selection; otherwise removing does nothing
        // and inserting adds text without replacing any.
        cursor.setPosition(random.bounded(3) == 0 ? b : a, QTextCursor::KeepAnchor);
        // Values 4 and 5 fall to the default branch, so half of all rounds insert a piece.
        switch (random.bounded(6)) {
        case 0:
            cursor.removeSelectedText();
            break;
        case 1:
            box.undo();
            break;
        case 2:
            box.redo();
            break;
        case 3:
            if (random.bounded(20) == 0) {
                // setPlainText replaces the whole document and clears the undo and redo history,
                // so the rounds after it undo and redo against a fresh history.
                box.setPlainText(pieces[random.bounded(pieces.size())]);
            } else {
                cursor.insertText(pieces[random.bounded(pieces.size())]);
            }
            break;
        default:
            cursor.insertText(pieces[random.bounded(pieces.size())]);
            break;
        }
        check("edit", round);
        // A failed QVERIFY2 returns only from the lambda, so the loop must stop here itself or it
        // would keep editing after the failure.
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

void TestDetails::typingMeasuresOneLine() {
    // A character typed within a line measures that line alone, whatever
    // the length of the text.
    QPlainTextEdit box;
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += QStringLiteral("吾輩は猫である。名前はまだ無い。\n");
    }
    box.setPlainText(text);
    ui::LineFigures figures;
    figures.Attach(box.document());
    // 2000 lines, each ending in LF, make 2001 blocks, the last one empty, and attaching measures
    // each block once.
    QCOMPARE(figures.LinesMeasured(), std::size_t{2001});
    QTextCursor cursor(box.document()->findBlockByNumber(1000));
    cursor.movePosition(QTextCursor::EndOfBlock);
    box.setTextCursor(cursor);
    Type(&box, QStringLiteral("あ"));
    // Typing at the end of block 1000 measures that block alone, so the count rises by one, from
    // 2001 to 2002.
    QCOMPARE(figures.LinesMeasured(), std::size_t{2002});
    QCOMPARE(figures.Whole(), Measured(DocumentText(*box.document())));
}

void TestDetails::selectionMovedKeepingItsLength() {
    // The same length in both of the report's units, so the report stays as
    // it is; the details differ (UTF-8 bytes, squares).
    frmMain& main = Main();
    const QString text = QStringLiteral("ab\nｱｲ");
    main.txtInput->SetText(text);
    main.mnuViewDetails->trigger();
    frmDetails& details = main.Details();
    // The starts 0, 3 and 0 select "ab", then "ｱｲ", then "ab" again, each two units long, so the
    // window must follow the selection in both directions.
    for (const int start : {0, 3, 0}) {
        Select(main, start, start + 2);
        MoveMouseOver(main);
        QCOMPARE(Column(details.lblSelection), Expected(Measured(text.mid(start, 2))));
    }
}

void TestDetails::f9ShowsAndHides() {
    frmMain& main = Main();
    // The main window must be active, or the F9 key press would not reach the text box.
    QVERIFY(QTest::qWaitForWindowActive(&main));
    main.txtInput->SetText(QStringLiteral("あい"));
    QTest::keyClick(main.txtInput, Qt::Key_F9);
    frmDetails& details = main.Details();
    QVERIFY(QTest::qWaitForWindowExposed(&details));
    QVERIFY(main.mnuViewDetails->isChecked());
    QCOMPARE(details.windowTitle(), QStringLiteral("詳細"));
    // "あい" holds two graphemes.
    QCOMPARE(details.lblWhole[frmDetails::kGraphemes]->Caption(), QStringLiteral("2"));
    // A screen reader reads a figure with its row and column, and the
    // figure itself as the text.
    QAccessibleInterface* figure =
        QAccessible::queryAccessibleInterface(details.lblSelection[frmDetails::kLines]);
    QVERIFY(figure != nullptr && figure->textInterface() != nullptr);
    QCOMPARE(figure->text(QAccessible::Name), QStringLiteral("行数（選択）"));
    // The selection is empty, so the lines figure reads 0.
    QCOMPARE(figure->textInterface()->text(0, figure->textInterface()->characterCount()),
             QStringLiteral("0"));

    QTest::keyClick(main.txtInput, Qt::Key_F9);
    QVERIFY(!details.isVisible());
    QVERIFY(!main.mnuViewDetails->isChecked());
    // Hidden, it keeps nothing and follows nothing; shown again, it is up to date.
    main.txtInput->SetText(QStringLiteral("あいう"));
    // The offscreen platform activates every window it shows (under X11 the
    // focus stays in the text, which test_windows_x11 checks).
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(main.txtInput, Qt::Key_F9);
    QVERIFY(details.isVisible());
    QCOMPARE(details.lblWhole[frmDetails::kGraphemes]->Caption(), QStringLiteral("3"));
}

void TestDetails::userCloseHides() {
    frmMain& main = Main();
    main.mnuViewDetails->trigger();
    frmDetails& details = main.Details();
    QVERIFY(QTest::qWaitForWindowExposed(&details));
    // close() returns false because the close is refused; the window is only hidden and stays
    // loaded.
    QVERIFY(!details.close());
    QVERIFY(!details.isVisible());
    QVERIFY(details.IsLoaded());
    QVERIFY(!details.Shown());
    QVERIFY(!main.mnuViewDetails->isChecked());
    QVERIFY(main.isVisible());
    main.mnuViewDetails->trigger();
    QVERIFY(details.isVisible());
}

void TestDetails::settings_data() {
    QTest::addColumn<QString>("before");  // the settings file's text; null: none
    QTest::addColumn<QString>("actions"); // F9 presses, as "toggle" words
    QTest::addColumn<bool>("shownAtStart");
    QTest::addColumn<QString>("stored"); // null: the file as before

    const QString moji = QStringLiteral("[Moji]\r\nMax=100\r\nByte=0\r\n");
    // The "never opened" row expects the file left byte for byte as it was, so nothing may be
    // written when the window was never shown.
    QTest::newRow("never opened") << moji << "" << false << QString();
    QTest::newRow("opened and left open") << moji << "toggle" << false << "1";
    QTest::newRow("opened and closed again") << moji << "toggle toggle" << false << "0";
    // Show=1 starts the menu item checked, and one toggle hides the window, so 0 is stored.
    QTest::newRow("kept shown, closed this time") << moji + "[Details]\r\nShow=1\r\n"
                                                  << "toggle" << true << "0";
    QTest::newRow("kept hidden, not opened") << moji + "[Details]\r\nShow=0\r\n"
                                             << "" << false << "0";
}

void TestDetails::settings() {
    QFETCH(QString, before);
    QFETCH(QString, actions);
    QFETCH(bool, shownAtStart);
    QFETCH(QString, stored);

    // The window of this test's own start is closed without a write.
    Main().Unload();
    // The file is written only after the earlier window has been unloaded, and Start then reads
    // this content.
    QFile file(windows().SettingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(before.toUtf8());
    file.close();

    windows().Start();
    frmMain& main = Main();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(main.mnuViewDetails->isChecked(), shownAtStart);
    for (const QString& action : actions.split(u' ', Qt::SkipEmptyParts)) {
        QCOMPARE(action, QStringLiteral("toggle"));
        main.mnuViewDetails->trigger();
    }
    // Closing the main window ends the run, and 0 is its exit code.
    QCOMPARE(windows().RunUntilEnd([&main] { main.close(); }), 0);

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    if (stored.isNull()) {
        QCOMPARE(after, before.toUtf8());
    } else {
        // A key that is absent reads as "(missing)", which no row expects, so a missing write
        // fails the test.
        QCOMPARE(Operationini::ReadIni(QStringLiteral("Details"), QStringLiteral("Show"),
                                       QStringLiteral("(missing)")),
                 stored);
        // indexOf returns -1 when there is no [Details] section, and left(-1) gives the whole
        // string; either way, what came before that section must stay at the start of the file
        // unchanged.
        QVERIFY2(
            after.startsWith(before.left(before.indexOf(QStringLiteral("[Details]"))).toUtf8()),
            after.constData());
    }
}

QTEST_MAIN(TestDetails)
#include "test_details.moc"
