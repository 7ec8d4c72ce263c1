// The multi-line text box: CR LF text, the selection, its events.

#include "platform/forms/textbox.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

namespace {

// Pastes through the box's own paste path, as Ctrl+V or a drop would.
class PastingTextBox : public forms::TextBox {
public:
    using forms::TextBox::TextBox;
    void PasteText(const QString& text) {
        QMimeData mime;
        mime.setText(text);
        insertFromMimeData(&mime);
    }
};

} // namespace

class TestTextBox : public QObject {
    Q_OBJECT

private slots:
    void textBoxLineBreaks_data();
    void textBoxLineBreaks();
    void textBoxSelText();
    void textBoxSetSelText();
    void textBoxKeepsTextUntilChange();
    void textBoxEvents();
};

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
    box.SetText(QStringLiteral("ab\r\n\u00A0d"));
    QCOMPARE(box.SelText(), QString());

    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    QCOMPARE(box.SelText(), QStringLiteral("b\r\n\u00A0"));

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

    box.SetSelText(QStringLiteral("X\nY"));
    QCOMPARE(box.Text(), QStringLiteral("aX\r\nYd"));
    QCOMPARE(box.SelText(), QString());

    // With nothing selected the text goes in at the caret.
    box.SetSelText(QStringLiteral("Z"));
    QCOMPARE(box.Text(), QStringLiteral("aX\r\nYZd"));

    // An empty text at the caret changes nothing and raises no Change.
    QSignalSpy changes(&box, &forms::TextBox::Change);
    box.SetSelText(QString());
    QCOMPARE(changes.count(), 0);
}

void TestTextBox::textBoxKeepsTextUntilChange() {
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QString(10000, u'あ') + "\n" + QString(10000, u'い'));
    const QChar* first = box.Text().constData();
    QCOMPARE(box.Text().constData(), first);

    QTest::keyClicks(&box, "x");
    QCOMPARE(box.Text().size(), 20003);
    QVERIFY(box.Text().endsWith(u'x'));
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
    QTRY_VERIFY(moves.count() >= 1);
    QCOMPARE(moves.last().at(0).toInt(), 0);
}

QTEST_MAIN(TestTextBox)
#include "test_textbox.moc"
