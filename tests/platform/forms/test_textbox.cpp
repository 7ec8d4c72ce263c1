// The multi-line text box: CR LF text, the selection, its events.

#include "platform/forms/clipboard.h"
#include "platform/forms/textbox.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"
#include "slow_text.h"
#include "warning_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The length of a text, line breaks written CR LF, counted the long way.
count::Counts Measure(const QString& crLfText) {
    // Counts are UTF-16 units first, then CP932 bytes. "bcd" measures {3, 3}; with "c" replaced by
    // "あ" it measures {3, 4}, as textBoxSelLengthFollowsEditsInside expects.
    return {crLfText.size(), platform::Cp932ByteLength(platform::View(crLfText))};
}

// The anchor goes to start and the caret to end. When start equals end only the caret moves, and a
// start after the end selects backwards. Positions are document positions, where a line break
// counts as one.
void SelectRange(forms::TextBox& box, int start, int end) {
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

// Pastes through the box's own paste path, as Ctrl+V or a drop would, and
// hands out the selection as Qt's own commands take it.
class PastingTextBox : public forms::TextBox {
public:
    using forms::TextBox::TextBox;
    // The QMimeData lives on the stack, so insertFromMimeData has to finish with it before this
    // returns.
    void PasteText(const QString& text) {
        QMimeData mime;
        mime.setText(text);
        insertFromMimeData(&mime);
    }
    // The caller owns the returned object: the tests hold it in a unique_ptr or give it to
    // QClipboard::setMimeData, which takes ownership.
    QMimeData* SelectionData() const { return createMimeDataFromSelection(); }
};

} // namespace

class TestTextBox : public QObject {
    Q_OBJECT

private slots:
    void textBoxLineBreaks_data();
    void textBoxLineBreaks();
    void textBoxSelText();
    void textBoxSetSelText();
    void textBoxLengths_data();
    void textBoxLengths();
    void textBoxLengthsFollowQtsOwnEdits_data();
    void textBoxLengthsFollowQtsOwnEdits();
    void textBoxSelLengthFollowsEditsInside();
    void textBoxLengthsOfATextInPieces();
    void textBoxChangeSeesTheNewLengths_data();
    void textBoxChangeSeesTheNewLengths();
    void textBoxDragSelects();
    void textBoxFileDrop_data();
    void textBoxFileDrop();
    void textBoxSelectionDataIsReadWhenAsked();
    void textBoxSelectionDataKeepsWhatWasSelected_data();
    void textBoxSelectionDataKeepsWhatWasSelected();
    void textBoxCopyKeepsWhatWasSelected();
    void textBoxEvents();
    void textBoxShiftInsertPastesTheProgramsClipboard();
    void textBoxMouseOverAPreeditWarnsNothing();
};

// Text() writes every break as CR LF, whether it arrived as LF, CR or CR LF. Each break becomes
// exactly one CR LF, so "a\n\nb" gives two. A no-break space, a tab and an ideographic space pass
// unchanged.
void TestTextBox::textBoxLineBreaks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("set LF") << "set"
                            << "a\nb"
                            << "a\r\nb";
    QTest::newRow("set CR") << "set"
                            << "a\rb"
                            << "a\r\nb";
    QTest::newRow("set CR LF") << "set"
                               << "a\r\nb"
                               << "a\r\nb";
    QTest::newRow("set LF LF") << "set"
                               << "a\n\nb"
                               << "a\r\n\r\nb";
    QTest::newRow("set trailing break") << "set"
                                        << "a\r\n"
                                        << "a\r\n";
    QTest::newRow("no-break space and tab kept")
        << "set" << QStringLiteral("a\u00A0b\tc　d") << QStringLiteral("a\u00A0b\tc　d");
    QTest::newRow("paste LF") << "paste"
                              << "x\ny"
                              << "x\r\ny";
    QTest::newRow("paste CR") << "paste"
                              << "x\ry"
                              << "x\r\ny";
    QTest::newRow("paste CR LF") << "paste"
                                 << "x\r\ny"
                                 << "x\r\ny";
    QTest::newRow("paste no-break space")
        << "paste" << QStringLiteral("\u00A0") << QStringLiteral("\u00A0");
    QTest::newRow("Enter") << "Enter"
                           << ""
                           << "ab\r\ncd";
    QTest::newRow("Shift+Enter") << "Shift+Enter"
                                 << ""
                                 << "ab\r\ncd";
}

void TestTextBox::textBoxLineBreaks() {
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);

    QWidget parent;
    PastingTextBox box(&parent);
    if (how == "set") {
        box.SetText(input);
    } else if (how == "paste") {
        box.PasteText(input);
    } else {
        // The two key rows type "ab", a Return (Shift held for "Shift+Enter") and "cd"; both must
        // come out as one CR LF.
        QTest::keyClicks(&box, "ab");
        QTest::keyClick(&box, Qt::Key_Return,
                        how == "Shift+Enter" ? Qt::ShiftModifier : Qt::NoModifier);
        QTest::keyClicks(&box, "cd");
    }
    QCOMPARE(box.Text(), expected);
}

void TestTextBox::textBoxSelText() {
    QWidget parent;
    forms::TextBox box(&parent);
    // The document holds the break as one position, so positions 1 to 4 cover "b", the break and
    // the no-break space. SelText writes that break as CR LF, giving 4 characters.
    box.SetText(QStringLiteral("ab\r\n\u00A0d"));
    QCOMPARE(box.SelText(), QString());

    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    QCOMPARE(box.SelText(), QStringLiteral("b\r\n\u00A0"));

    // Moving the cursor without KeepAnchor collapses the selection, so SelText goes back to empty.
    cursor.setPosition(0);
    box.setTextCursor(cursor);
    QCOMPARE(box.SelText(), QString());
}

void TestTextBox::textBoxSetSelText() {
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("abcd"));
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);

    // "bc" at 1 to 3 is replaced. Afterwards nothing is selected and the caret sits after "Y",
    // which is where "Z" goes in next.
    box.SetSelText(QStringLiteral("X\nY"));
    QCOMPARE(box.Text(), QStringLiteral("aX\r\nYd"));
    QCOMPARE(box.SelText(), QString());

    // With nothing selected the text goes in at the caret.
    box.SetSelText(QStringLiteral("Z"));
    QCOMPARE(box.Text(), QStringLiteral("aX\r\nYZd"));

    // An empty text at the caret changes nothing and raises no Change.
    QSignalSpy changes(&box, &forms::TextBox::Change);
    // Only the Change count is checked here; the spy starts after the earlier edits.
    box.SetSelText(QString());
    QCOMPARE(changes.count(), 0);
}

void TestTextBox::textBoxLengths_data() {
    QTest::addColumn<QString>("text");
    // The edit: [editStart, editEnd) replaced by `insert`, then undone
    // `undo` times and redone `redo` times.
    QTest::addColumn<int>("editStart");
    QTest::addColumn<int>("editEnd");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<int>("undo");
    QTest::addColumn<int>("redo");
    // The selection measured afterwards.
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");

    // Document positions in `lines`: 一行目 0 to 2 with a break at 3, ｶﾀｶﾅ 4 to 7, breaks at 8 and 9,
    // abc 10 to 12, a break at 13, 𠮷 as two units at 14 and 15, 野家 16 and 17, a break at 18; 19 in
    // all. So 4 to 9 is "whole lines" and 11 to 15 ends between the two units of 𠮷.
    const QString lines = QStringLiteral("一行目\nｶﾀｶﾅ\n\nabc\n𠮷野家\n");
    // More lines than the box keeps running sums for in one step.
    QString many;
    for (int i = 0; i < 300; ++i) {
        many += QString(i % 5, u'あ') + QString(i % 3, u'x') + u'\n';
    }

    QTest::newRow("empty") << "" << 0 << 0 << "" << 0 << 0 << 0 << 0;
    QTest::newRow("one line, part selected") << "あいうabc" << 0 << 0 << "" << 0 << 0 << 2 << 4;
    QTest::newRow("across lines") << lines << 0 << 0 << "" << 0 << 0 << 2 << 14;
    QTest::newRow("whole lines") << lines << 0 << 0 << "" << 0 << 0 << 4 << 9;
    QTest::newRow("only a line break") << lines << 0 << 0 << "" << 0 << 0 << 3 << 4;
    QTest::newRow("empty line") << lines << 0 << 0 << "" << 0 << 0 << 8 << 10;
    QTest::newRow("select all") << lines << 0 << 0 << "" << 0 << 0 << 0 << 19;
    QTest::newRow("half a surrogate pair") << lines << 0 << 0 << "" << 0 << 0 << 11 << 15;
    // An edit at 1 to 1 is a pure insertion, here a full-width letter inside the first line.
    QTest::newRow("type into a line") << lines << 1 << 1 << "ｘ" << 0 << 0 << 0 << 6;
    QTest::newRow("split a line") << lines << 1 << 1 << "\n" << 0 << 0 << 0 << 6;
    // Removing position 3, the first break, joins the first two lines.
    QTest::newRow("join lines") << lines << 3 << 4 << "" << 0 << 0 << 1 << 9;
    QTest::newRow("lines over lines") << lines << 2 << 12 << "A\nBB\n\nC" << 0 << 0 << 0 << 12;
    QTest::newRow("delete to the end") << lines << 5 << 19 << "" << 0 << 0 << 0 << 5;
    QTest::newRow("replace everything") << lines << 0 << 19 << "z\nz" << 0 << 0 << 1 << 3;
    // One undo returns to the original text, so 0 to 19 is again the whole of `lines`. With a redo
    // after it, the replacement is back and 0 to 12 spans all of it.
    QTest::newRow("undo") << lines << 2 << 12 << "A\nBB\n\nC" << 1 << 0 << 0 << 19;
    QTest::newRow("undo and redo") << lines << 2 << 12 << "A\nBB\n\nC" << 1 << 1 << 0 << 12;
    // The text holds a lone high surrogate; the insertion at 2 puts the matching low half right
    // after it. The counts must treat the two halves as one pair once they meet, though they
    // arrived in separate edits.
    QTest::newRow("pair completed by an insertion")
        << u'a' + QString(QChar(0xD842)) + u'z' << 2 << 2 << QChar(0xDFB7) + QString(u'b') << 0 << 0
        << 0 << 5;
    // A break inserted at 2 falls between the two units of 𠮷 and leaves each half alone.
    QTest::newRow("pair split by an insertion")
        << QStringLiteral("a𠮷z") << 2 << 2 << QStringLiteral("\n") << 0 << 0 << 0 << 6;
    // The box reads a long line in windows of 65536 characters.
    QTest::newRow("pair across a reading window") << QString(65535, u'a') + QStringLiteral("𠮷z")
                                                  << 65538 << 65538 << "!" << 0 << 0 << 0 << 65538;
    // Each break alone among letters, the way a long paste brings them.
    QTest::newRow("every kind of line break inserted")
        << lines << 1 << 2
        << QStringLiteral("abcde\u2029fghij\uFDD0klmno\uFDD1pqrst\ruvwxy\nzabcd\r\nefghi\u2028jk")
        << 0 << 0 << 0 << 40;
    // Replaces 3 units near position 1000 with two breaks, far into the 300 lines.
    QTest::newRow("many lines, edit near the end") << many << 1000 << 1003 << "\n\n"
                                                   << 0 << 0 << 10 << 990;
    QTest::newRow("many lines, undo near the start")
        << many << 3 << 3 << "ｱ\nｲ" << 1 << 0 << 1 << 1100;
}

// The box's Text, SelText, Length and SelLength are compared with SlowText and SlowSelText,
// measured from scratch by Measure. The fast answers must match after any mix of edit, undo and
// redo.
void TestTextBox::textBoxLengths() {
    QFETCH(QString, text);
    QFETCH(int, editStart);
    QFETCH(int, editEnd);
    QFETCH(QString, insert);
    QFETCH(int, undo);
    QFETCH(int, redo);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);

    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(text);
    // Ask once before the edit, so that anything kept from it would show.
    SelectRange(box, 0, box.document()->characterCount() - 1);
    QCOMPARE(box.SelLength(), Measure(SlowSelText(box)));
    QCOMPARE(box.Length(), Measure(SlowText(box)));

    // Rows with an empty range and nothing to insert make no edit at all, so they check only the
    // lengths of the text as set.
    if (editStart != editEnd || !insert.isEmpty()) {
        SelectRange(box, editStart, editEnd);
        box.SetSelText(insert);
    }
    for (int i = 0; i < undo; ++i) {
        box.undo();
    }
    for (int i = 0; i < redo; ++i) {
        box.redo();
    }
    SelectRange(box, selStart, selEnd);

    QCOMPARE(box.Text(), SlowText(box));
    QCOMPARE(box.SelText(), SlowSelText(box));
    QCOMPARE(box.Length(), Measure(SlowText(box)));
    QCOMPARE(box.SelLength(), Measure(SlowSelText(box)));
}

// Each edit goes straight to the document or through key events, never through the box's own
// setters; the lengths must follow anyway.
void TestTextBox::textBoxLengthsFollowQtsOwnEdits_data() {
    // Edits Qt makes itself, not through SetText or SetSelText.
    QTest::addColumn<QString>("edit");
    QTest::newRow("formats of a range only") << "format";
    QTest::newRow("formats of the whole text only") << "format all";
    QTest::newRow("plain text set") << "set plain text";
    QTest::newRow("text inserted by a cursor") << "cursor";
    QTest::newRow("typed") << "typed";
    QTest::newRow("typed, then undone") << "typed and undone";
}

void TestTextBox::textBoxLengthsFollowQtsOwnEdits() {
    QFETCH(QString, edit);
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("一行目\nｶﾀｶﾅé\n\nabc\n𠮷野家"));
    QTextCursor cursor(box.document());
    if (edit.startsWith(QLatin1String("format"))) {
        // "format" starts at 2 and "format all" at 0, and both run to the end. Only the character
        // formats change, not a single character.
        cursor.setPosition(edit == QLatin1String("format all") ? 0 : 2);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.mergeCharFormat(bold);
    } else if (edit == QLatin1String("set plain text")) {
        // setPlainText bypasses SetText, with CR LF, LF and U+2029 mixed in one text.
        box.setPlainText(QStringLiteral("x\r\nyé\n\u2029z"));
    } else if (edit == QLatin1String("cursor")) {
        // A separate cursor on the document replaces positions 5 to 9 with text holding CR LF, CR
        // and U+2029.
        cursor.setPosition(5);
        cursor.setPosition(9, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("A\r\nB\rC\u2029é"));
    } else {
        // The caret goes to 6 through the box, so the key events below type there.
        cursor.setPosition(6);
        box.setTextCursor(cursor);
        QTest::keyClicks(&box, QStringLiteral("xy"));
        QTest::keyClick(&box, Qt::Key_Return);
        if (edit == QLatin1String("typed and undone")) {
            box.undo();
        }
    }
    QCOMPARE(box.Length(), Measure(SlowText(box)));
    // The selections are the whole text, 1 to 7 and 3 to 4, each clamped with min to the current
    // end, since setPlainText leaves a shorter text.
    for (const auto& [start, end] :
         {std::pair{0, box.document()->characterCount() - 1}, std::pair{1, 7}, std::pair{3, 4}}) {
        SelectRange(box, start, std::min(end, box.document()->characterCount() - 1));
        QCOMPARE(box.SelLength(), Measure(SlowSelText(box)));
    }
}

void TestTextBox::textBoxSelLengthFollowsEditsInside() {
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("abcdef"));
    SelectRange(box, 1, 4);
    // "bcd" is 3 characters of 1 byte each.
    QCOMPARE(box.SelLength(), (count::Counts{3, 3}));

    // Another cursor changes a selected character for one of another byte
    // length: the selection keeps its place, and its length is new.
    QTextCursor other(box.document());
    other.setPosition(2);
    other.setPosition(3, QTextCursor::KeepAnchor);
    // Replaces "c" at 2 to 3, inside the box's selection, with "あ", which is 2 bytes, so the bytes
    // go from 3 to 4 while the characters stay 3.
    other.insertText(QStringLiteral("あ"));
    QCOMPARE(box.textCursor().selectionStart(), 1);
    QCOMPARE(box.textCursor().selectionEnd(), 4);
    QCOMPARE(box.SelLength(), (count::Counts{3, 4}));
}

void TestTextBox::textBoxLengthsOfATextInPieces() {
    // Qt keeps a text edited here and there in pieces: inserted into lines,
    // typed, a surrogate pair completed later, a range in another format. Taking it
    // all out and back (undo, redo), or a part across the pieces, leaves
    // the lengths exact.
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("一行目\nｶﾀｶﾅé\n\nabc\n𠮷野家\n〜end"));
    // Each call collapses the selection at `at` and inserts there, so every later position counts
    // the text already inserted.
    const auto insert = [&box](int at, const QString& text) {
        SelectRange(box, at, at);
        box.SetSelText(text);
    };
    insert(2, QStringLiteral("xy"));
    // The high surrogate goes in here and its low half later, by a separate insertion, so the pair
    // is completed across two edits.
    insert(9, QString(QChar(0xD842)) + QStringLiteral("\r\nq"));
    insert(5, QStringLiteral("z\n"));
    insert(13, QString(QChar(0xDFB7)));
    insert(1, QStringLiteral("\u2029ab"));
    // Typed characters of each width join the piece before them.
    SelectRange(box, 7, 7);
    for (const QChar typed : QStringLiteral("aあｱéb")) {
        // Key_unknown carrying text goes through the box's typing path as one typed character
        // each.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(typed));
        QApplication::sendEvent(&box, &press);
    }
    // The bold range, 4 to 17, runs across several of the inserted pieces.
    QTextCursor bold(box.document());
    bold.setPosition(4);
    bold.setPosition(17, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(format);
    // Taken once. Each round below ends with an undo, which restores the text, so `all` stays
    // valid for the next range.
    const int all = box.document()->characterCount() - 1;

    const auto check = [&box](const char* step) {
        // The end is read afresh and each range is clamped to it, since taking a range out
        // shortens the text.
        const int end = box.document()->characterCount() - 1;
        QVERIFY2(box.Length() == Measure(SlowText(box)), step);
        for (const auto& [from, to] : {std::pair{0, end}, std::pair{3, 14}, std::pair{8, end}}) {
            SelectRange(box, std::min(from, end), std::min(to, end));
            QVERIFY2(box.SelLength() == Measure(SlowSelText(box)), step);
        }
    };
    check("edited");
    for (const auto& [from, to] : {std::pair{0, all}, std::pair{3, 16}, std::pair{10, all}}) {
        SelectRange(box, from, to);
        box.SetSelText(QString());
        check("taken out");
        box.undo();
        check("undone");
        box.redo();
        check("redone");
        box.undo();
        check("undone again");
    }
}

void TestTextBox::textBoxChangeSeesTheNewLengths_data() {
    QTest::addColumn<QString>("edit");
    QTest::newRow("text set") << "set";
    QTest::newRow("the same text set") << "set same";
    QTest::newRow("selection replaced") << "sel text";
    QTest::newRow("pasted") << "paste";
    QTest::newRow("typed") << "typed";
    QTest::newRow("undone") << "undo";
    QTest::newRow("redone") << "redo";
}

// The handler is connected with the box as its context and records Length and SelLength next to
// fresh measurements, as seen at the moment Change fires.
void TestTextBox::textBoxChangeSeesTheNewLengths() {
    // A Change handler (the recount) reads the lengths of the text it was
    // raised for, however the text changed, and hears of each change once.
    QFETCH(QString, edit);
    QWidget parent;
    PastingTextBox box(&parent);
    box.SetText(QStringLiteral("一行目\nｶﾀｶﾅé\n𠮷野家"));
    SelectRange(box, 2, 8);
    struct Seen {
        count::Counts length;
        count::Counts measured;
        count::Counts selLength;
        count::Counts selMeasured;
    };
    std::vector<Seen> seen;
    connect(&box, &forms::TextBox::Change, &box, [&box, &seen] {
        seen.push_back(
            {box.Length(), Measure(SlowText(box)), box.SelLength(), Measure(SlowSelText(box))});
    });
    if (edit == QLatin1String("set")) {
        box.SetText(QStringLiteral("x\r\nあ\r𠮷"));
    } else if (edit == QLatin1String("set same")) {
        // Setting the same text still raises one Change, as textBoxEvents also expects.
        box.SetText(box.Text());
    } else if (edit == QLatin1String("sel text")) {
        box.SetSelText(QStringLiteral("ab\r\ncdé\n"));
    } else if (edit == QLatin1String("paste")) {
        box.PasteText(QStringLiteral("\nｱ\r\n"));
    } else if (edit == QLatin1String("typed")) {
        QTest::keyClicks(&box, QStringLiteral("xy"));
    } else {
        // The replacement's own Change is cleared, so only the undo's, or then only the redo's, is
        // counted.
        box.SetSelText(QStringLiteral("あ\nい"));
        seen.clear();
        box.undo();
        if (edit == QLatin1String("redo")) {
            seen.clear();
            box.redo();
        }
    }
    // Typing "xy" is two key presses, hence two Changes; every other edit raises exactly one.
    QCOMPARE(seen.size(), edit == QLatin1String("typed") ? std::size_t{2} : std::size_t{1});
    for (const Seen& at : seen) {
        QCOMPARE(at.length, at.measured);
        QCOMPARE(at.selLength, at.selMeasured);
    }
}

void TestTextBox::textBoxFileDrop_data() {
    QTest::addColumn<bool>("hook");        // the box has a file drop hook
    QTest::addColumn<QStringList>("urls"); // dropped, or text when none
    QTest::addColumn<QString>("answer");   // the hook's text, "refuse" for none
    QTest::addColumn<bool>("asked");       // the hook was asked
    QTest::addColumn<QString>("text");     // the box's text after the drop

    // With a hook, it is asked only when every URL is a file. Otherwise the URLs go in as text,
    // each followed by CR LF when there are several, as in the mixed row.
    const QStringList two{"file:///tmp/a.txt", "file:///tmp/b.txt"};
    QTest::newRow("files taken") << true << two << "X\nY" << true << "abX\r\nYcd";
    QTest::newRow("files refused") << true << two << "refuse" << true << "abcd";
    QTest::newRow("no hook") << false << QStringList{"file:///tmp/a.txt"} << "X" << false
                             << "abfile:///tmp/a.txtcd";
    QTest::newRow("web address") << true << QStringList{"https://example.com/"} << "X" << false
                                 << "abhttps://example.com/cd";
    QTest::newRow("a file and a web address")
        << true << QStringList{"file:///tmp/a.txt", "https://example.com/"} << "X" << false
        << "abfile:///tmp/a.txt\r\nhttps://example.com/\r\ncd";
    QTest::newRow("plain text") << true << QStringList{} << "X" << false << "abplaincd";
}

void TestTextBox::textBoxFileDrop() {
    QFETCH(bool, hook);
    QFETCH(QStringList, urls);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QString, text);

    QWidget parent;
    forms::TextBox box(&parent);
    parent.resize(300, 200);
    box.setGeometry(0, 0, 300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    box.SetText(QStringLiteral("abcd"));
    QList<QList<QUrl>> heard;
    if (hook) {
        // The hook returns the text to insert, or nullopt to refuse the drop.
        box.SetFileDrop([&heard, answer](const QList<QUrl>& files) -> std::optional<QString> {
            heard.append(files);
            if (answer == QLatin1String("refuse")) {
                return std::nullopt;
            }
            return answer;
        });
    }
    QSignalSpy changes(&box, &forms::TextBox::Change);

    QMimeData mime;
    QList<QUrl> dropped;
    for (const QString& url : urls) {
        dropped.append(QUrl(url));
    }
    // The plain text row carries text and no URLs at all.
    if (urls.isEmpty()) {
        mime.setText(QStringLiteral("plain"));
    } else {
        mime.setUrls(dropped);
    }
    QTextCursor at(box.document());
    at.setPosition(2);
    // The drop point is the centre of the caret rectangle at position 2, between "ab" and "cd".
    const QPoint point = box.cursorRect(at).center();
    // A file manager proposes a move as well as a copy.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    // Drag events go to the viewport, the widget the mouse is over inside the box.
    QCoreApplication::sendEvent(box.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box.viewport(), &drop);

    QCOMPARE(box.Text(), text);
    QCOMPARE(heard.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(heard.first(), dropped);
        // A refused drop changes nothing, raises no Change and is not accepted.
        QCOMPARE(changes.count(), answer == QLatin1String("refuse") ? 0 : 1);
        QCOMPARE(drop.isAccepted(), answer != QLatin1String("refuse"));
        // Files are copied from, never moved.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
    }
    // The length must match whatever the outcome. When something went in, one undo takes out the
    // whole drop and restores "abcd".
    QCOMPARE(box.Length(), Measure(SlowText(box)));
    if (text != QLatin1String("abcd")) {
        box.undo();
        QCOMPARE(box.Text(), QStringLiteral("abcd"));
        QCOMPARE(box.Length(), Measure(QStringLiteral("abcd")));
    }
}

void TestTextBox::textBoxDragSelects() {
    QWidget parent;
    forms::TextBox box(&parent);
    parent.resize(300, 200);
    box.setGeometry(0, 0, 300, 200);
    box.SetText(QStringLiteral("abcdefghijklmnop\nqrstuvwxyz"));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy moves(&box, &forms::TextBox::MouseMove);
    QWidget* viewport = box.viewport();
    QTextCursor place(box.document());
    const QPoint from = box.cursorRect(place).center();
    place.setPosition(20);
    // Position 20 is "s": 16 letters, the break at 16, then q at 17 and r at 18, with s at 19 just
    // before it.
    const QPoint to = box.cursorRect(place).center();

    // Moving without a button is reported and selects nothing.
    QMouseEvent hover(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &hover);
    QCOMPARE(moves.count(), 1);
    // The first argument of MouseMove is 0 with no button held and 1 with the left button, as the
    // two checks expect.
    QCOMPARE(moves.last().at(0).toInt(), 0);
    QVERIFY(!box.textCursor().hasSelection());

    // Moving with the left button held selects, and is reported as such.
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // For a move, the button argument is NoButton and the held left button goes in `buttons`.
    QMouseEvent drag(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QCOMPARE(moves.count(), 2);
    QCOMPARE(moves.last().at(0).toInt(), 1);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    QCOMPARE(box.textCursor().selectionStart(), 0);
    QCOMPARE(box.textCursor().selectionEnd(), 20);
    // 0 to 20 has 20 positions, but the break is written as CR LF, so SelText holds 21 characters
    // and, all ASCII, 21 bytes.
    QCOMPARE(box.SelText(), QStringLiteral("abcdefghijklmnop\r\nqrs"));
    QCOMPARE(box.SelLength(), (count::Counts{21, 21}));
}

void TestTextBox::textBoxEvents() {
    QWidget parent;
    forms::TextBox box(&parent);
    parent.resize(300, 200);
    box.setGeometry(0, 0, 300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QSignalSpy changes(&box, &forms::TextBox::Change);
    QSignalSpy keyUps(&box, &forms::TextBox::KeyUp);
    QSignalSpy moves(&box, &forms::TextBox::MouseMove);

    QTest::keyClick(&box, Qt::Key_A, Qt::ShiftModifier);
    QCOMPARE(changes.count(), 1);
    // The Shift key's own release comes after A's.
    QVERIFY(keyUps.count() >= 1);
    // KeyUp reports the key and then 1 for the Shift that was held.
    QCOMPARE(keyUps.at(0).at(0).toInt(), int(Qt::Key_A));
    QCOMPARE(keyUps.at(0).at(1).toInt(), 1);

    // Setting the text is a change each time, even to the same text, and
    // even when the box was empty and stays so.
    box.SetText(QStringLiteral("other"));
    QCOMPARE(changes.count(), 2);
    box.SetText(QStringLiteral("other"));
    QCOMPARE(changes.count(), 3);
    QCOMPARE(box.Text(), QStringLiteral("other"));
    box.SetText(QString());
    QCOMPARE(changes.count(), 4);
    box.SetText(QString());
    QCOMPARE(changes.count(), 5);
    QCOMPARE(box.Text(), QString());

    // No button held: the move is still reported.
    QTest::mouseMove(box.viewport(), QPoint(20, 20));
    // Waited for with QTRY_VERIFY rather than checked at once.
    QTRY_VERIFY(moves.count() >= 1);
    QCOMPARE(moves.last().at(0).toInt(), 0);
}

void TestTextBox::textBoxSelectionDataIsReadWhenAsked() {
    QWidget parent;
    PastingTextBox box(&parent);
    box.SetText(QStringLiteral("abc\ndef"));
    SelectRange(box, 0, 5);
    const std::unique_ptr<QMimeData> data(box.SelectionData());
    // The data holds text/plain only, with the break as LF rather than CR LF.
    QCOMPARE(data->formats(), QStringList{QStringLiteral("text/plain")});
    QCOMPARE(data->text(), QStringLiteral("abc\nd"));

    // What a middle click elsewhere pastes is what was selected, as in any
    // X11 program, until another selection takes its place.
    SelectRange(box, 5, 7);
    QCOMPARE(data->text(), QStringLiteral("abc\nd"));
}

// The selection handed out, and not read yet, keeps what was selected
// whatever the writer does next: edits elsewhere move it, an edit of the
// text itself reads it first.
void TestTextBox::textBoxSelectionDataKeepsWhatWasSelected_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("after"); // the box's text after the action

    // After the set-up in the test, the text is this: "hello world" at 0 to 10 and its break at
    // 11, so 0 to 11 selects exactly "hello world".
    const QString text = QStringLiteral("hello world\r\nsecond");
    QTest::newRow("selection cleared") << "Ctrl+End" << text;
    QTest::newRow("another selection") << "select 12-15" << text;
    QTest::newRow("typed after the text") << "type at the end" << text + u'x';
    QTest::newRow("typed before it") << "type at the start" << u'x' + text;
    QTest::newRow("typed right after it")
        << "type at 11" << QStringLiteral("hello worldx\r\nsecond");
    QTest::newRow("typed over it") << "type" << QStringLiteral("x\r\nsecond");
    QTest::newRow("typed within it") << "type at 5" << QStringLiteral("hellox world\r\nsecond");
    QTest::newRow("Backspace at its end")
        << "Backspace at 11" << QStringLiteral("hello worl\r\nsecond");
    QTest::newRow("Delete after it") << "Delete at 11" << QStringLiteral("hello worldsecond");
    QTest::newRow("Delete over it") << "Delete" << QStringLiteral("\r\nsecond");
    QTest::newRow("word deleted within it")
        << "Ctrl+Backspace at 5" << QStringLiteral(" world\r\nsecond");
    QTest::newRow("Enter within it") << "Enter at 5" << QStringLiteral("hello\r\n world\r\nsecond");
    QTest::newRow("cut") << "Ctrl+X" << QStringLiteral("\r\nsecond");
    QTest::newRow("pasted over it") << "paste" << QStringLiteral("p\r\nsecond");
    QTest::newRow("replaced") << "SetSelText" << QStringLiteral("r\r\nsecond");
    QTest::newRow("text set") << "SetText" << QStringLiteral("new");
    QTest::newRow("undone") << "undo" << QStringLiteral("hello world\r\nsecond");
    QTest::newRow("composed over it") << "compose" << QStringLiteral("かな\r\nsecond");
}

void TestTextBox::textBoxSelectionDataKeepsWhatWasSelected() {
    QFETCH(QString, action);
    QFETCH(QString, after);

    QWidget parent;
    PastingTextBox box(&parent);
    box.SetText(QStringLiteral("hello\nsecond"));
    // An edit to undo later, made before the selection.
    SelectRange(box, 5, 5);
    // " world" goes in at 5 before the selection is made, so the undo row can take it back out of
    // the selected text.
    box.SetSelText(QStringLiteral(" world"));
    SelectRange(box, 0, 11);
    const std::unique_ptr<QMimeData> data(box.SelectionData());

    // Collapses the selection to a caret at `position`.
    const auto at = [&box](int position) { SelectRange(box, position, position); };
    if (action == QLatin1String("Ctrl+End")) {
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
    } else if (action == QLatin1String("select 12-15")) {
        SelectRange(box, 12, 15);
    } else if (action == QLatin1String("type at the end")) {
        box.moveCursor(QTextCursor::End);
        QTest::keyClick(&box, Qt::Key_X);
    } else if (action == QLatin1String("type at the start")) {
        QTest::keyClick(&box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_X);
    } else if (action.startsWith(QLatin1String("type at "))) {
        // Each mid() offset is the length of its prefix: 8 for "type at ", 13 for "Backspace at ",
        // 10 for "Delete at ", 18 for "Ctrl+Backspace at " and 9 for "Enter at ".
        at(action.mid(8).toInt());
        QTest::keyClick(&box, Qt::Key_X);
    } else if (action == QLatin1String("type")) {
        QTest::keyClick(&box, Qt::Key_X);
    } else if (action.startsWith(QLatin1String("Backspace at "))) {
        at(action.mid(13).toInt());
        QTest::keyClick(&box, Qt::Key_Backspace);
    } else if (action.startsWith(QLatin1String("Delete at "))) {
        at(action.mid(10).toInt());
        QTest::keyClick(&box, Qt::Key_Delete);
    } else if (action == QLatin1String("Delete")) {
        QTest::keyClick(&box, Qt::Key_Delete);
    } else if (action.startsWith(QLatin1String("Ctrl+Backspace at "))) {
        at(action.mid(18).toInt());
        QTest::keyClick(&box, Qt::Key_Backspace, Qt::ControlModifier);
    } else if (action.startsWith(QLatin1String("Enter at "))) {
        at(action.mid(9).toInt());
        QTest::keyClick(&box, Qt::Key_Return);
    } else if (action == QLatin1String("Ctrl+X")) {
        QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    } else if (action == QLatin1String("paste")) {
        box.PasteText(QStringLiteral("p"));
    } else if (action == QLatin1String("SetSelText")) {
        box.SetSelText(QStringLiteral("r"));
    } else if (action == QLatin1String("SetText")) {
        box.SetText(QStringLiteral("new"));
    } else if (action == QLatin1String("undo")) {
        // Takes " world" out of what was selected.
        QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box.Text(), QStringLiteral("hello\r\nsecond"));
        QTest::keyClick(&box, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    } else if (action == QLatin1String("compose")) {
        // The preedit is shown first and the commit then replaces the selected "hello world" with
        // "かな".
        QInputMethodEvent preedit(QStringLiteral("かな"), {});
        QApplication::sendEvent(&box, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("かな"));
        QApplication::sendEvent(&box, &commit);
    } else {
        QFAIL(qPrintable(action));
    }
    QCOMPARE(box.Text(), after);
    QCOMPARE(data->text(), QStringLiteral("hello world"));
}

void TestTextBox::textBoxCopyKeepsWhatWasSelected() {
    QWidget parent;
    PastingTextBox box(&parent);
    box.SetText(QStringLiteral("abc\ndef"));
    SelectRange(box, 2, 5);

    // Qt's own copy (no window takes Ctrl+C here) puts the selection on the
    // clipboard; later selections and edits leave it there.
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    // Positions 2 to 5 are "c", the break and "d"; the clipboard text carries the break as LF.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("c\nd"));
    SelectRange(box, 0, 1);
    // Replacing "a" with "xyz" makes the text "xyzbc\ndef", so 0 to 3 below selects "xyz".
    box.SetSelText(QStringLiteral("xyz"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("c\nd"));

    // So with the selection handed out and then set on the clipboard.
    SelectRange(box, 0, 3);
    // QClipboard::setMimeData takes ownership of the object that SelectionData returns.
    QGuiApplication::clipboard()->setMimeData(box.SelectionData());
    SelectRange(box, 4, 6);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("xyz"));
}

// Shift+Insert pastes what the program's clipboard reads, with its line
// breaks; with nothing to paste it keeps the selection, as Qt's own paste
// of nothing does.
void TestTextBox::textBoxShiftInsertPastesTheProgramsClipboard() {
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("abcd"));
    SelectRange(box, 1, 3);

    // With an empty clipboard, Shift+Insert must leave the text unchanged and keep "bc" selected.
    forms::Clipboard::SetText(QString());
    QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(box.Text(), QStringLiteral("abcd"));
    QCOMPARE(box.SelText(), QStringLiteral("bc"));

    forms::Clipboard::SetText(QStringLiteral("x\r\ny"));
    QTest::keyClick(&box, Qt::Key_Insert, Qt::ShiftModifier);
    // "bc" is replaced by "x\r\ny", and the length stays exact after the paste.
    QCOMPARE(box.Text(), QStringLiteral("ax\r\nyd"));
    QCOMPARE(box.Length(), Measure(box.Text()));
}

// While an input method composes, the text it shows is not yet the
// document's: a movement of the mouse over it must not ask the document for
// positions that only the composition has.
void TestTextBox::textBoxMouseOverAPreeditWarnsNothing() {
    QWidget parent;
    forms::TextBox box(&parent);
    parent.resize(300, 200);
    box.setGeometry(0, 0, 300, 200);
    box.SetText(QStringLiteral("éb"));
    // The preedit holds four characters, with its cursor at 4, at the end of the composition.
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    box.moveCursor(QTextCursor::End);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    box.setFocus();

    QInputMethodEvent preedit(QStringLiteral("かなかな"),
                              {{QInputMethodEvent::Cursor, 4, 1, QVariant()}});
    QApplication::sendEvent(&box, &preedit);
    // Called only once the preedit is in place, so it covers the mouse and tooltip events below
    // and not the set-up.
    FailOnWarnings();
    QWidget* viewport = box.viewport();
    // Each movement, and the tooltip's look at what is under the mouse once
    // it rests, over the text, over the composition and past it.
    for (const QPoint at : {QPoint(5, 5), QPoint(30, 8), QPoint(60, 8), QPoint(120, 40)}) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
    }
    QCOMPARE(box.Text(), QStringLiteral("éb"));

    // The é before the composition still has its tooltip.
    QTextCursor character(box.document());
    // 2 pixels right of the caret at position 0 lands on "é", the first character.
    const QPoint at = box.cursorRect(character).center() + QPoint(2, 0);
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), forms::UnheldToolTip(QStringLiteral("é")));
}

QTEST_MAIN(TestTextBox)
#include "test_textbox.moc"
