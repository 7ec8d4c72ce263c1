// What assistive technology reads of the forms' text boxes and labels: the
// maximum box named after its caption and read whole from any offset, a
// label's caption by line and by word up to its end, and the text a removal
// from a multi-line box took away.

#include "platform/forms/accessible.h"
#include "platform/forms/label.h"
#include "platform/forms/singlelinetextbox.h"
#include "platform/forms/textbox.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <vector>

#if defined(VARNOKU_HAVE_QPA)
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#endif

namespace {

// A text change as a screen reader hears of it.
struct TextChange {
    // The event kind; Record stores only TextRemoved, TextInserted and TextUpdated, so no other
    // kind ever appears here.
    QAccessible::Event type;
    // The widget the event concerns; removedTextIsTold keeps only the events of the box it is
    // editing, since both boxes share one window.
    QObject* object;
    int position;
    // Empty for an insertion; for an update, the text the update replaced.
    QString removed;
    QString inserted;
};

// A function-local static, because Record is a plain function pointer handed to Qt and cannot
// capture; the list lives for the whole run and is cleared before each edit.
std::vector<TextChange>& Heard() {
    static std::vector<TextChange> heard;
    return heard;
}

// Keeps the three text-change kinds with an empty string on whichever side a kind does not carry,
// and drops every other event. The event type picks the subclass each cast assumes.
void Record(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::TextRemoved: {
        const auto* removal = static_cast<QAccessibleTextRemoveEvent*>(event);
        Heard().push_back({event->type(), event->object(), removal->changePosition(),
                           removal->textRemoved(), QString()});
        break;
    }
    case QAccessible::TextInserted: {
        const auto* insertion = static_cast<QAccessibleTextInsertEvent*>(event);
        Heard().push_back({event->type(), event->object(), insertion->changePosition(), QString(),
                           insertion->textInserted()});
        break;
    }
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        Heard().push_back({event->type(), event->object(), update->changePosition(),
                           update->textRemoved(), update->textInserted()});
        break;
    }
    default:
        break;
    }
}

} // namespace

class TestAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void maximumBoxNamedByItsCaption();
    void maximumBoxReadsWhole_data();
    void maximumBoxReadsWhole();
    void labelReadsByItem_data();
    void labelReadsByItem();
    void removedTextIsTold_data();
    void removedTextIsTold();

private:
    // True only when initTestCase found a platform accessibility and switched it on;
    // removedTextIsTold skips without it, and cleanupTestCase switches it off only in that case.
    bool active_ = false;
};

void TestAccessible::initTestCase() {
    // Heard before anything of the forms layer exists, so the layer's own
    // handling passes its events on to this one, as it does to Qt's.
    QAccessible::installUpdateHandler(&Record);
#if defined(VARNOKU_HAVE_QPA)
    // The platform may offer no accessibility object, and then active_ stays false.
    if (QPlatformAccessibility* accessibility =
            QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        accessibility->setActive(true);
        active_ = true;
    }
#endif
}

void TestAccessible::cleanupTestCase() {
#if defined(VARNOKU_HAVE_QPA)
    if (active_) {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    }
#endif
}

void TestAccessible::maximumBoxNamedByItsCaption() {
    QWidget window;
    forms::Label caption(&window);
    // The caption opens with an ideographic space and ends with a full-width colon; once the box
    // is its buddy, the box's name drops both.
    caption.SetCaption(QStringLiteral("　最大文字数："));
    forms::SingleLineTextBox box(&window);
    box.SetText(QStringLiteral("10"));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().editable);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("10"));
    // Without a caption, no name of its own.
    QCOMPARE(accessible->text(QAccessible::Name), QString());
    // Before SetBuddy the box has no Label relation.
    QVERIFY(accessible->relations(QAccessible::Label).isEmpty());

    caption.SetBuddy(&box);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("最大文字数"));
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(&caption);
    // The link runs both ways: the box's Label relation points at the label's interface, and the
    // label's Labelled relation points back at the box's.
    const auto labelledBy = accessible->relations(QAccessible::Label);
    QCOMPARE(labelledBy.size(), 1);
    QCOMPARE(labelledBy.first().first, label);
    QCOMPARE(labelledBy.first().second, QAccessible::Label);
    const auto labelFor = label->relations(QAccessible::Labelled);
    QCOMPARE(labelFor.size(), 1);
    QCOMPARE(labelFor.first().first, accessible);

    // A name given by the program stands.
    box.setAccessibleName(QStringLiteral("上限"));
    // Once a name is set on the widget, the caption no longer decides it.
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("上限"));

    // ASCII spaces and the colon are trimmed from both ends, so " 文字数 : " gives "文字数", and a
    // caption with neither comes back unchanged.
    QCOMPARE(forms::NameFromCaption(QStringLiteral(" 文字数 : ")), QStringLiteral("文字数"));
    QCOMPARE(forms::NameFromCaption(QStringLiteral("名前")), QStringLiteral("名前"));
}

void TestAccessible::maximumBoxReadsWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boundary");
    // 0 at the offset, -1 before it, 1 after it.
    QTest::addColumn<int>("where");
    // -1 the end, -2 the caret, which SetText puts first and the test then
    // moves to the end as typing would.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // The boundary types go into the table as ints and are cast back before the read.
    const int line = QAccessible::LineBoundary;
    const int word = QAccessible::WordBoundary;
    const int character = QAccessible::CharBoundary;
    QTest::newRow("the line at the start") << "10" << line << 0 << 0 << "10" << 0 << 2;
    QTest::newRow("the line in the middle") << "10" << line << 0 << 1 << "10" << 0 << 2;
    QTest::newRow("the line at the caret at the end") << "10" << line << 0 << -2 << "10" << 0 << 2;
    QTest::newRow("the line at the end") << "10" << line << 0 << 2 << "10" << 0 << 2;
    QTest::newRow("the line for the text's length") << "10" << line << 0 << -1 << "10" << 0 << 2;
    // The whole value is one line, so before offset 2 and after offset 0 there is none, and both
    // bounds come back as -1.
    QTest::newRow("no line before") << "10" << line << -1 << 2 << "" << -1 << -1;
    QTest::newRow("no line after") << "10" << line << 1 << 0 << "" << -1 << -1;
    QTest::newRow("the word at the end") << "12345" << word << 0 << 5 << "12345" << 0 << 5;
    QTest::newRow("the word at the caret at the end")
        << "256" << word << 0 << -2 << "256" << 0 << 3;
    QTest::newRow("the word at the start") << "256" << word << 0 << 0 << "256" << 0 << 3;
    // A space counts as an item of its own: before offset 5 in "12 34" comes the space at [2, 3),
    // not "12".
    QTest::newRow("the word before the end") << "12 34" << word << -1 << 5 << " " << 2 << 3;
    QTest::newRow("the character at the start") << "10" << character << 0 << 0 << "1" << 0 << 1;
    // At the end, a character read gives an empty string at [2, 2), while a line read past the end
    // gives -1 and -1.
    QTest::newRow("no character at the end") << "10" << character << 0 << 2 << "" << 2 << 2;
    QTest::newRow("the character before the end") << "10" << character << -1 << 2 << "0" << 1 << 2;
    QTest::newRow("the character after the start") << "10" << character << 1 << 0 << "0" << 1 << 2;
    // "1𠮷" holds '1' at 0 and the pair at 1 and 2; offset 2 lands on the low half, yet the whole
    // pair [1, 3) comes back.
    QTest::newRow("a surrogate pair whole")
        << QStringLiteral("1𠮷") << character << 0 << 2 << QStringLiteral("𠮷") << 1 << 3;
    QTest::newRow("past the end") << "10" << line << 0 << 3 << "" << -1 << -1;
    // An empty box gives an empty line at [0, 0), not -1.
    QTest::newRow("an empty box") << "" << line << 0 << 0 << "" << 0 << 0;
}

void TestAccessible::maximumBoxReadsWhole() {
    QFETCH(QString, text);
    QFETCH(int, boundary);
    QFETCH(int, where);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    QWidget window;
    forms::SingleLineTextBox box(&window);
    box.SetText(text);
    // Moves the caret to the end without selecting, so rows with offset -2 read at the text's
    // length.
    box.end(false);
    QAccessibleTextInterface* reader = QAccessible::queryAccessibleInterface(&box)->textInterface();
    QVERIFY(reader != nullptr);
    QCOMPARE(reader->cursorPosition(), static_cast<int>(text.size()));
    QCOMPARE(reader->text(0, reader->characterCount()), text);
    // No offset cuts the value into runs of attributes, which a reader
    // would speak one by one.
    for (int at = 0; at <= text.size(); ++at) {
        // -3 is a value no real answer gives, so an out-parameter the reader leaves unset fails
        // the compare.
        int runStart = -3;
        int runEnd = -3;
        // One run with no attributes, from 0 to the length, at every offset including the end.
        QCOMPARE(reader->attributes(at, &runStart, &runEnd), QString());
        QCOMPARE(runStart, 0);
        QCOMPARE(runEnd, static_cast<int>(text.size()));
    }

    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    int gotStart = -3;
    int gotEnd = -3;
    // The sign of where picks the read: at, before or after the offset.
    const QString got = where == 0  ? reader->textAtOffset(offset, type, &gotStart, &gotEnd)
                        : where < 0 ? reader->textBeforeOffset(offset, type, &gotStart, &gotEnd)
                                    : reader->textAfterOffset(offset, type, &gotStart, &gotEnd);
    QCOMPARE(got, expected);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

void TestAccessible::labelReadsByItem_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const int line = QAccessible::LineBoundary;
    const int word = QAccessible::WordBoundary;
    // With CR LF breaks a line includes its break, so the second line starts at 4, and the
    // trailing break leaves an empty line at offset 8 rather than no line.
    const QString report = QStringLiteral("ab\r\ncd\r\n");
    QTest::newRow("the first line with its break") << report << line << 0 << 1 << "ab\r\n"
                                                   << 0 << 4;
    QTest::newRow("the second line") << report << line << 0 << 4 << "cd\r\n" << 4 << 8;
    // Offset 5 lies inside "cd", so the line before it is the first.
    QTest::newRow("the line before the second") << report << line << -1 << 5 << "ab\r\n" << 0 << 4;
    QTest::newRow("the line after the first") << report << line << 1 << 0 << "cd\r\n" << 4 << 8;
    QTest::newRow("the empty line after the last break")
        << report << line << 0 << 8 << "" << 8 << 8;
    QTest::newRow("the word at the end") << "ab cd" << word << 0 << 5 << "cd" << 3 << 5;
    // Offset -1 stands for the end and gives the same word as offset 5.
    QTest::newRow("the word at the end of the text")
        << "ab cd" << word << 0 << -1 << "cd" << 3 << 5;
    QTest::newRow("no word after the end") << "ab cd" << word << 1 << 5 << "" << -1 << -1;
}

void TestAccessible::labelReadsByItem() {
    QFETCH(QString, caption);
    QFETCH(int, boundary);
    QFETCH(int, where);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    QWidget window;
    forms::Label label(&window);
    label.SetCaption(caption);
    QAccessibleTextInterface* reader =
        QAccessible::queryAccessibleInterface(&label)->textInterface();
    QVERIFY(reader != nullptr);
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
    int gotStart = -3;
    int gotEnd = -3;
    const QString got = where == 0  ? reader->textAtOffset(offset, type, &gotStart, &gotEnd)
                        : where < 0 ? reader->textBeforeOffset(offset, type, &gotStart, &gotEnd)
                                    : reader->textAfterOffset(offset, type, &gotStart, &gotEnd);
    QCOMPARE(got, expected);
    QCOMPARE(gotStart, start);
    QCOMPARE(gotEnd, end);
}

void TestAccessible::removedTextIsTold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("keys"); // "b" BackSpace, "d" Delete, "w" Ctrl+BackSpace, else typed
    // The texts the program's box reports as removed, in order; events that removed nothing are
    // left out.
    QTest::addColumn<QStringList>("removed");

    QTest::newRow("BackSpace") << "abcd" << 2 << 2 << "b" << QStringList{"b"};
    QTest::newRow("Delete") << "abcd" << 2 << 2 << "d" << QStringList{"c"};
    QTest::newRow("BackSpace then Delete")
        << QStringLiteral("あいうえ") << 2 << 2 << "bd"
        << QStringList{QStringLiteral("い"), QStringLiteral("う")};
    QTest::newRow("Delete twice, the caret staying")
        << "abcd" << 1 << 1 << "dd" << QStringList{"b", "c"};
    QTest::newRow("a surrogate pair")
        << QStringLiteral("a𠮷b") << 3 << 3 << "b" << QStringList{QStringLiteral("𠮷")};
    // The document holds the break as U+2029, so that is the removed text reported, not LF.
    QTest::newRow("a line break") << "ab\ncd" << 3 << 3 << "b"
                                  << QStringList{QString(QChar::ParagraphSeparator)};
    QTest::newRow("a selection") << "hello world" << 0 << 6 << "d" << QStringList{"hello "};
    QTest::newRow("a word") << "hello world" << 11 << 11 << "w" << QStringList{"world"};
    // Typing over a selection removes "world" and inserts "x"; only the removed side goes into the
    // list.
    QTest::newRow("typing over a selection")
        << "hello world" << 6 << 11 << "x" << QStringList{"world"};
}

void TestAccessible::removedTextIsTold() {
    if (!active_) {
        QSKIP("accessibility cannot be switched on here: built without Qt's private headers "
              "or on a platform without it");
    }
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, keys);
    QFETCH(QStringList, removed);

    // The same keys in a plain QPlainTextEdit and in the program's box: the
    // same changes at the same places, with the removed text where Qt's
    // own box gives as many spaces.
    const auto edit = [&](QPlainTextEdit& box) {
        box.setPlainText(text);
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(selStart);
        cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        // Cleared after setPlainText and the selection, so only changes made by the keys are
        // counted.
        Heard().clear();
        for (const QChar key : keys) {
            if (key == u'b') {
                QTest::keyClick(&box, Qt::Key_Backspace);
            } else if (key == u'd') {
                QTest::keyClick(&box, Qt::Key_Delete);
            } else if (key == u'w') {
                QTest::keyClick(&box, Qt::Key_Backspace, Qt::ControlModifier);
            } else {
                QTest::keyClicks(&box, QString(key));
            }
        }
        std::vector<TextChange> heard;
        for (const TextChange& change : Heard()) {
            // Both boxes share one window, so the changes are filtered down to the box being
            // edited.
            if (change.object == &box) {
                heard.push_back(change);
            }
        }
        return heard;
    };
    QWidget window;
    QPlainTextEdit plain(&window);
    const std::vector<TextChange> qt = edit(plain);
    // forms::TextBox is passed to the lambda as a QPlainTextEdit, so both boxes go through the
    // same steps.
    forms::TextBox box(&window);
    const std::vector<TextChange> ours = edit(box);

    QCOMPARE(ours.size(), qt.size());
    QStringList told;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        QCOMPARE(ours[i].type, qt[i].type);
        QCOMPARE(ours[i].position, qt[i].position);
        // Only the length is checked against Qt's; the content is checked against the expected
        // list below.
        QCOMPARE(ours[i].removed.size(), qt[i].removed.size());
        QCOMPARE(ours[i].inserted, qt[i].inserted);
        if (!ours[i].removed.isEmpty()) {
            told.append(ours[i].removed);
        }
    }
    // Each non-empty removal in order, so "BackSpace then Delete" on "あいうえ" with the caret at 2
    // gives "い" then "う".
    QCOMPARE(told, removed);
}

QTEST_MAIN(TestAccessible)
#include "test_accessible.moc"
