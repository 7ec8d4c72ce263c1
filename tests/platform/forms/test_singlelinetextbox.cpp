// The single-line text box: its typed length limit and its input method switch.

#include "platform/forms/singlelinetextbox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTest>

// Each slot builds its own box under a fresh parent widget, so no text, limit or input method
// setting carries over between rows or slots.
class TestSingleLineTextBox : public QObject {
    Q_OBJECT

private slots:
    void singleLineTextBoxLimit_data();
    void singleLineTextBoxLimit();
    void programTextShowsItsStart();
    void inputMethodOff_data();
    void inputMethodOff();
};

// In each row, selLength 0 means a plain caret at selStart. "how" picks type, paste, commit,
// backspace or none. The limit is always 5. In "paste keeps what fits", "1" with the caret at 1
// leaves room for 4, so "2345" of "23456" goes in, giving "12345" with the caret at 5.
void TestSingleLineTextBox::singleLineTextBoxLimit_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    QTest::newRow("typing stops at the limit") << "" << 0 << 0 << "type"
                                               << "1234567"
                                               << "12345" << 5;
    QTest::newRow("paste that fits") << "12" << 2 << 0 << "paste"
                                     << "34"
                                     << "1234" << 4;
    QTest::newRow("paste keeps what fits") << "1" << 1 << 0 << "paste"
                                           << "23456"
                                           << "12345" << 5;
    // Room is counted before the insertion point as well: "5" leaves room for 4, so "1234" goes in
    // before it and the caret stops at 4.
    QTest::newRow("paste before the text") << "5" << 0 << 0 << "paste"
                                           << "12345"
                                           << "12345" << 4;
    QTest::newRow("paste in the middle") << "15" << 1 << 0 << "paste"
                                         << "2345"
                                         << "12345" << 4;
    // Replacing positions 1 to 4 leaves "15", so 3 of "abcdef" fit: "1abc5", with the caret after
    // "c" at 4.
    QTest::newRow("paste over a selection") << "12345" << 1 << 3 << "paste"
                                            << "abcdef"
                                            << "1abc5" << 4;
    QTest::newRow("paste into a full box") << "12345" << 5 << 0 << "paste"
                                           << "6"
                                           << "12345" << 5;
    // The emoji is two UTF-16 units and "1234" leaves room for one, so the pair must not be split
    // and nothing is pasted.
    QTest::newRow("paste keeps a surrogate pair whole")
        << "1234" << 4 << 0 << "paste" << QStringLiteral("😀") << "1234" << 4;
    QTest::newRow("input method commit keeps what fits") << "1" << 1 << 0 << "commit"
                                                         << "23456"
                                                         << "12345" << 5;
    // The remaining rows start from 8 characters given by SetText, over the limit of 5. The text
    // is kept whole; typing and pasting add nothing, Backspace may shorten it, and a paste over
    // all 8 keeps only 5.
    QTest::newRow("long text from the program shown whole") << "12345678" << 8 << 0 << "none"
                                                            << ""
                                                            << "12345678" << 8;
    QTest::newRow("typing into a long text does nothing") << "12345678" << 8 << 0 << "type"
                                                          << "9"
                                                          << "12345678" << 8;
    QTest::newRow("paste into a long text does nothing") << "12345678" << 8 << 0 << "paste"
                                                         << "9"
                                                         << "12345678" << 8;
    QTest::newRow("a long text may be shortened") << "12345678" << 8 << 0 << "backspace"
                                                  << ""
                                                  << "1234567" << 7;
    QTest::newRow("paste over a whole long text keeps what fits") << "12345678" << 0 << 8 << "paste"
                                                                  << "abcdefgh"
                                                                  << "abcde" << 5;
}

// Text() and text() are both compared, so the two accessors must agree after every kind of input.
void TestSingleLineTextBox::singleLineTextBoxLimit() {
    QFETCH(QString, start);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    QWidget parent;
    forms::SingleLineTextBox box(&parent);
    // The limit is set before SetText, so the long-text rows check that SetText is not cut by it.
    box.SetMaxLength(5);
    box.SetText(start);
    if (selLength > 0) {
        box.setSelection(selStart, selLength);
    } else {
        box.setCursorPosition(selStart);
    }

    if (how == "type") {
        QTest::keyClicks(&box, input);
    } else if (how == "paste") {
        // Paste goes through the system clipboard and a real Ctrl+V key press, not a direct call.
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    } else if (how == "commit") {
        // A commit-only event, with no preedit, as an input method sends when it finishes
        // composing.
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QCoreApplication::sendEvent(&box, &commit);
    } else if (how == "backspace") {
        QTest::keyClick(&box, Qt::Key_Backspace);
    }
    QCOMPARE(box.Text(), expected);
    QCOMPARE(box.text(), expected);
    QCOMPARE(box.cursorPosition(), caret);
}

void TestSingleLineTextBox::programTextShowsItsStart() {
    // The maximum box's size and font: seven digits do not fit in it.
    QWidget window;
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(12);
    window.setFont(font);
    int caret = -1;
    // Each call builds a new right-aligned 43 by 18 box, records its caret in `caret` and returns
    // a grab of it. The two texts differ only in their first digit, so the images differ only if
    // that digit is on screen.
    const auto shown = [&window, &caret](const QString& text) {
        forms::SingleLineTextBox box(&window);
        box.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box.setTextMargins(0, 0, 0, 0);
        box.setGeometry(0, 0, 43, 18);
        box.SetText(text);
        box.show();
        caret = box.cursorPosition();
        return box.grab().toImage();
    };
    // Scrolled to its end, both would show 000000 alike.
    QVERIFY(shown(QStringLiteral("1000000")) != shown(QStringLiteral("2000000")));
    // `caret` holds the value from the second call, for "2000000".
    QCOMPARE(caret, 0);
}

// Each row sends one input method event while the method is off; whatever the preedit or commit
// holds, "12" must stay unchanged.
void TestSingleLineTextBox::inputMethodOff_data() {
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::newRow("commit of full-width digits") << "" << QStringLiteral("３００");
    QTest::newRow("commit of kana") << "" << QStringLiteral("１２か");
    QTest::newRow("preedit alone") << QStringLiteral("１２か") << "";
    QTest::newRow("preedit and commit") << QStringLiteral("か") << QStringLiteral("１２");
}

void TestSingleLineTextBox::inputMethodOff() {
    QFETCH(QString, preedit);
    QFETCH(QString, commit);

    QWidget window;
    forms::SingleLineTextBox box(&window);
    box.SetMaxLength(5);
    box.SetText(QStringLiteral("12"));
    box.setCursorPosition(2);
    window.show();
    box.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Asks the box the ImEnabled query, the same question an input method asks its focus object.
    const auto imEnabled = [&box] {
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(&box, &query);
        return query.value(Qt::ImEnabled).toBool();
    };
    // A focused box starts with the input method on.
    QVERIFY(imEnabled());
    // Turning it off must change three things: the query answer, the box's own
    // InputMethodEnabled() and Qt's WA_InputMethodEnabled attribute.
    box.SetInputMethodEnabled(false);
    QVERIFY(!imEnabled());
    QVERIFY(!box.InputMethodEnabled());
    QVERIFY(!box.testAttribute(Qt::WA_InputMethodEnabled));
    // What the application's input method asks the focused widget.
    QVERIFY(!QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, {}).toBool());

    // The event must raise no Change, not even one for an unchanged text.
    QSignalSpy changes(&box, &forms::SingleLineTextBox::Change);
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit);
    QCoreApplication::sendEvent(&box, &event);
    QCOMPARE(box.Text(), QStringLiteral("12"));
    QCOMPARE(box.text(), QStringLiteral("12"));
    QCOMPARE(box.displayText(), QStringLiteral("12"));
    QCOMPARE(changes.count(), 0);

    // Plain keys still type.
    QTest::keyClicks(&box, "3");
    // "3" goes in at caret 2, after "12".
    QCOMPARE(box.Text(), QStringLiteral("123"));

    // Turned on again, the input method composes as usual.
    box.SetInputMethodEnabled(true);
    QVERIFY(imEnabled());
    // With the method on again, a commit of "4" is appended, and "1234" stays within the limit of
    // 5.
    QInputMethodEvent again(QString(), {});
    again.setCommitString(QStringLiteral("4"));
    QCoreApplication::sendEvent(&box, &again);
    QCOMPARE(box.Text(), QStringLiteral("1234"));
}

QTEST_MAIN(TestSingleLineTextBox)
#include "test_singlelinetextbox.moc"
