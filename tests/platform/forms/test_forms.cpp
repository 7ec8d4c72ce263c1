// The forms layer on the offscreen platform: text boxes, labels, the check
// box, the clipboard and the life cycle of a form.

#include "platform/forms/checkbox.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/program.h"
#include "platform/forms/textbox.h"
#include "platform/forms/twips.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

namespace {

// A form that records its handlers and can be told to cancel.
class RecordingForm : public forms::Form {
public:
    // Handler names in the order called; each QueryUnload entry carries its UnloadMode, which the
    // rows of formUnload expect to be 0 when the user closes and 1 when the program unloads.
    std::vector<QString> calls;
    // Copied into Cancel by Form_QueryUnload; nonzero is expected to stop the unload before
    // Form_Unload runs.
    int cancelQuery = 0;
    // Copied into Cancel by Form_Unload; nonzero is expected to stop the unload after both
    // handlers have run.
    int cancelUnload = 0;
    // Resizes are only counted, not put in calls, so the call order that formUnload compares is
    // free of them.
    int resizes = 0;

protected:
    void Form_Load() override { calls.push_back(QStringLiteral("Load")); }
    void Form_Resize() override { ++resizes; }
    void Form_QueryUnload(int& Cancel, int UnloadMode) override {
        calls.push_back(QStringLiteral("QueryUnload %1").arg(UnloadMode));
        Cancel = cancelQuery;
    }
    void Form_Unload(int& Cancel) override {
        calls.push_back(QStringLiteral("Unload"));
        Cancel = cancelUnload;
    }
};

// A second form kept loaded so that unloading the one under test does not
// end the test program.
class KeepAlive : public forms::Form {};

// The font the status window's labels use, at its size on a 96 dpi screen.
QFont GothicFont() {
    QFont font(QStringLiteral("IPAGothic"));
    // A pixel size rather than a point size, so the metrics taken from this font do not depend on
    // the screen's dpi.
    font.setPixelSize(12);
    return font;
}

// Pastes through the box's own paste path, as Ctrl+V or a drop would.
class PastingTextBox : public forms::TextBox {
public:
    using forms::TextBox::TextBox;
    // insertFromMimeData is QTextEdit's protected hook for pasting and dropping, so the line-break
    // handling tested is the box's own and not the clipboard layer's.
    void PasteText(const QString& text) {
        QMimeData mime;
        mime.setText(text);
        insertFromMimeData(&mime);
    }
};

} // namespace

class TestForms : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, giving each a fresh loaded KeepAlive that cleanup destroys
    // afterwards.
    void init() {
        keepAlive_ = std::make_unique<KeepAlive>();
        keepAlive_->Load();
    }
    void cleanup() { keepAlive_.reset(); }

    void textBoxLineBreaks_data();
    void textBoxLineBreaks();
    void textBoxSelText();
    void textBoxSetSelText();
    void textBoxKeepsTextUntilChange();
    void textBoxEvents();
    void singleLineTextBoxLimit_data();
    void singleLineTextBoxLimit();
    void qtTextsInJapanese_data();
    void qtTextsInJapanese();
    void checkBoxClick_data();
    void checkBoxClick();
    void labelColourWord_data();
    void labelColourWord();
    void labelFitsItsLines();
    void labelLayOut_data();
    void labelLayOut();
    void labelWrapsWithinItsWidth();
    void clipboardLineBreaks_data();
    void clipboardLineBreaks();
    void clipboardSeesOtherWriters();
    void formClientSizeInTwips();
    void formUnload_data();
    void formUnload();
    void formResizeAtFirstShow();
    void chooseWindowSystem_data();
    void chooseWindowSystem();

private:
    std::unique_ptr<KeepAlive> keepAlive_;
};

// The how column picks the path: set goes through SetText, paste through the box's mime insert,
// Enter and Shift+Enter type "ab", a Return and "cd"; every path must read back CR LF breaks
// through Text().
void TestForms::textBoxLineBreaks_data() {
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
    // Only line breaks are converted: the no-break space, tab and ideographic space pass through
    // as they are.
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
    // Shift+Return in a QTextEdit inserts a line separator rather than a new paragraph; Text()
    // must still give CR LF for it.
    QTest::newRow("Shift+Enter") << "Shift+Enter"
                                 << ""
                                 << "ab\r\ncd";
}

void TestForms::textBoxLineBreaks() {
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

void TestForms::textBoxSelText() {
    QWidget parent;
    forms::TextBox box(&parent);
    // In the document the break is one character, so positions 1 to 4 below cover b, the break and
    // the no-break space, while SelText gives four characters with the break as CR LF.
    box.SetText(QStringLiteral("ab\r\n\u00A0d"));
    QCOMPARE(box.SelText(), QString());

    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
    QCOMPARE(box.SelText(), QStringLiteral("b\r\n\u00A0"));

    // setPosition without KeepAnchor moves the anchor too, so the selection collapses and SelText
    // is empty.
    cursor.setPosition(0);
    box.setTextCursor(cursor);
    QCOMPARE(box.SelText(), QString());
}

void TestForms::textBoxSetSelText() {
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("abcd"));
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);

    // The selection covers "bc"; it is replaced by X, a break and Y, and afterwards nothing is
    // selected.
    box.SetSelText(QStringLiteral("X\nY"));
    QCOMPARE(box.Text(), QStringLiteral("aX\r\nYd"));
    QCOMPARE(box.SelText(), QString());

    // With nothing selected the text goes in at the caret.
    box.SetSelText(QStringLiteral("Z"));
    // The caret was left after Y, so Z goes between Y and d.
    QCOMPARE(box.Text(), QStringLiteral("aX\r\nYZd"));

    // An empty text at the caret changes nothing and raises no Change.
    QSignalSpy changes(&box, &forms::TextBox::Change);
    box.SetSelText(QString());
    QCOMPARE(changes.count(), 0);
}

void TestForms::textBoxKeepsTextUntilChange() {
    QWidget parent;
    forms::TextBox box(&parent);
    // 10000 + one break + 10000 characters, which Text() gives as 20002 with CR LF.
    box.SetText(QString(10000, u'あ') + "\n" + QString(10000, u'い'));
    const QChar* first = box.Text().constData();
    // Equal data pointers show that a second read with no edit in between returns the same string
    // rather than building a new one.
    QCOMPARE(box.Text().constData(), first);

    QTest::keyClicks(&box, "x");
    // One typed character makes 20003, so the kept text is replaced once the box changes.
    QCOMPARE(box.Text().size(), 20003);
    QVERIFY(box.Text().endsWith(u'x'));
}

void TestForms::textBoxEvents() {
    QWidget parent;
    forms::TextBox box(&parent);
    parent.resize(300, 200);
    box.setGeometry(0, 0, 300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QSignalSpy changes(&box, &forms::TextBox::Change);
    QSignalSpy keyUps(&box, &forms::TextBox::KeyUp);
    QSignalSpy moves(&box, &forms::TextBox::MouseMove);

    // Shift+A types one character and so raises exactly one Change.
    QTest::keyClick(&box, Qt::Key_A, Qt::ShiftModifier);
    QCOMPARE(changes.count(), 1);
    // The Shift key's own release comes after A's.
    QVERIFY(keyUps.count() >= 1);
    QCOMPARE(keyUps.at(0).at(0).toInt(), int(Qt::Key_A));
    // The first KeyUp carries A's key code and 1 as its shift argument, since Shift is still held
    // when A is released.
    QCOMPARE(keyUps.at(0).at(1).toInt(), 1);

    // SetText with a different text raises Change; the same text again raises none.
    box.SetText(QStringLiteral("other"));
    QCOMPARE(changes.count(), 2);
    box.SetText(QStringLiteral("other"));
    QCOMPARE(changes.count(), 2);

    // No button held: the move is still reported.
    QTest::mouseMove(box.viewport(), QPoint(20, 20));
    QTRY_VERIFY(moves.count() >= 1);
    QCOMPARE(moves.last().at(0).toInt(), 0);
}

// Each row gives a start text, a caret or selection, an action, its input, and the text and caret
// expected; the limit is 5.
void TestForms::singleLineTextBoxLimit_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");

    // Typing "1234567" into an empty box keeps only the first five keys.
    QTest::newRow("typing stops at the limit") << "" << 0 << 0 << "type"
                                               << "1234567"
                                               << "12345" << 5;
    QTest::newRow("paste that fits") << "12" << 2 << 0 << "paste"
                                     << "34"
                                     << "1234" << 4;
    QTest::newRow("paste keeps what fits") << "1" << 1 << 0 << "paste"
                                           << "23456"
                                           << "12345" << 5;
    // One character already in the box leaves room for four, so "1234" goes in before the 5 and
    // the caret stops after it, at 4.
    QTest::newRow("paste before the text") << "5" << 0 << 0 << "paste"
                                           << "12345"
                                           << "12345" << 4;
    QTest::newRow("paste in the middle") << "15" << 1 << 0 << "paste"
                                         << "2345"
                                         << "12345" << 4;
    // The selection over "234" frees three places, so "abc" of "abcdef" replaces it, giving
    // "1abc5" with the caret after c at 4.
    QTest::newRow("paste over a selection") << "12345" << 1 << 3 << "paste"
                                            << "abcdef"
                                            << "1abc5" << 4;
    QTest::newRow("paste into a full box") << "12345" << 5 << 0 << "paste"
                                           << "6"
                                           << "12345" << 5;
    // Four characters leave one place, but the emoji needs two UTF-16 units, so nothing is pasted
    // rather than half of the pair.
    QTest::newRow("paste keeps a surrogate pair whole")
        << "1234" << 4 << 0 << "paste" << QStringLiteral("😀") << "1234" << 4;
    QTest::newRow("input method commit keeps what fits") << "1" << 1 << 0 << "commit"
                                                         << "23456"
                                                         << "12345" << 5;
    // The limit stops the user, not SetText: eight characters set from code are kept and shown
    // whole.
    QTest::newRow("long text from the program shown whole") << "12345678" << 8 << 0 << "none"
                                                            << ""
                                                            << "12345678" << 8;
    QTest::newRow("typing into a long text does nothing") << "12345678" << 8 << 0 << "type"
                                                          << "9"
                                                          << "12345678" << 8;
    QTest::newRow("paste into a long text does nothing") << "12345678" << 8 << 0 << "paste"
                                                         << "9"
                                                         << "12345678" << 8;
    // Deleting is still allowed in a text over the limit.
    QTest::newRow("a long text may be shortened") << "12345678" << 8 << 0 << "backspace"
                                                  << ""
                                                  << "1234567" << 7;
    // Selecting all eight characters frees all eight places, yet the paste is still cut at five.
    QTest::newRow("paste over a whole long text keeps what fits") << "12345678" << 0 << 8 << "paste"
                                                                  << "abcdefgh"
                                                                  << "abcde" << 5;
}

void TestForms::singleLineTextBoxLimit() {
    QFETCH(QString, start);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(int, caret);

    QWidget parent;
    forms::SingleLineTextBox box(&parent);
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
        // Pasting through the system clipboard and Ctrl+V exercises QLineEdit's own paste path.
        QGuiApplication::clipboard()->setText(input);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    } else if (how == "commit") {
        // A commit string with no preedit, as when an input method confirms a conversion.
        QInputMethodEvent commit;
        commit.setCommitString(input);
        QCoreApplication::sendEvent(&box, &commit);
    } else if (how == "backspace") {
        QTest::keyClick(&box, Qt::Key_Backspace);
    }
    QCOMPARE(box.Text(), expected);
    // Text() and QLineEdit::text() must agree, so the limit is applied to the widget's own text
    // and not only to what the layer reports.
    QCOMPARE(box.text(), expected);
    QCOMPARE(box.cursorPosition(), caret);
}

void TestForms::qtTextsInJapanese_data() {
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("text box") << true;
    QTest::newRow("single-line text box") << false;
}

void TestForms::qtTextsInJapanese() {
    QFETCH(bool, multiLine);

    // A language Qt has no translation for changes nothing.
    QCOMPARE(forms::InstallQtTranslation(QStringLiteral("xx")), nullptr);

    const QString file =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    if (!QFile::exists(file)) {
        // Skipped rather than failed where Qt's Japanese catalogue is not installed.
        QSKIP("Qt's Japanese translation is not installed");
    }
    const std::unique_ptr<QTranslator> translator(
        forms::InstallQtTranslation(QStringLiteral("ja")));
    QVERIFY(translator != nullptr);

    QWidget parent;
    QStringList texts;
    // createStandardContextMenu hands ownership of the menu to the caller, so readMenu deletes it
    // after collecting the texts of its non-separator actions.
    const auto readMenu = [&texts](QMenu* menu) {
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts.append(action->text());
            }
        }
        delete menu;
    };
    if (multiLine) {
        forms::TextBox box(&parent);
        box.SetText(QStringLiteral("abc"));
        readMenu(box.createStandardContextMenu());
    } else {
        forms::SingleLineTextBox box(&parent);
        box.SetText(QStringLiteral("abc"));
        readMenu(box.createStandardContextMenu());
    }
    const QString all = texts.join(u'|');
    // None of the English labels may remain in any action's text.
    for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}) {
        QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
    }
    for (const QString& japanese :
         {QStringLiteral("元に戻す"), QStringLiteral("切り取り"), QStringLiteral("貼り付け"),
          QStringLiteral("削除"), QStringLiteral("すべてを選択")}) {
        QVERIFY2(all.contains(japanese), qPrintable(all));
    }
}

void TestForms::checkBoxClick_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("clear ticks") << 0 << 1;
    QTest::newRow("ticked clears") << 1 << 0;
    QTest::newRow("grayed ticks") << 2 << 1;
}

void TestForms::checkBoxClick() {
    QFETCH(int, before);
    QFETCH(int, after);

    QWidget parent;
    forms::CheckBox box(&parent);
    box.setText(QStringLiteral("box"));
    box.resize(100, 20);
    // The spy is made before SetValue, so a Click raised by setting the value from code would be
    // counted.
    QSignalSpy clicks(&box, &forms::CheckBox::Click);
    box.SetValue(before);
    QCOMPARE(box.Value(), before);
    QCOMPARE(clicks.count(), 0);

    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, 10));
    QCOMPARE(box.Value(), after);
    QCOMPARE(clicks.count(), 1);

    box.setFocus();
    QTest::keyClick(&box, Qt::Key_Space);
    // The mouse left the value at 0 or 1, so the space bar flips it: after 1 it must read 0, after
    // 0 it must read 1.
    QCOMPARE(box.Value(), after == 1 ? 0 : 1);
    QCOMPARE(clicks.count(), 2);
}

void TestForms::labelColourWord_data() {
    QTest::addColumn<uint>("word");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 0x000000u << QColor(0, 0, 0);
    // The word keeps red in its low byte and blue in its high byte: 0x0000FF is pure red and
    // 0xFF0000 pure blue.
    QTest::newRow("red is the low byte") << 0x0000FFu << QColor(255, 0, 0);
    QTest::newRow("blue is the high byte") << 0xFF0000u << QColor(0, 0, 255);
    QTest::newRow("green") << 0x00FF00u << QColor(0, 255, 0);
}

void TestForms::labelColourWord() {
    QFETCH(uint, word);
    QFETCH(QColor, colour);
    QCOMPARE(forms::ColorFromWord(word), colour);

    // The colour shows on screen in the label's own pixels.
    QWidget parent;
    forms::Label label(&parent);
    label.setGeometry(0, 0, 60, 40);
    QFont font = label.font();
    font.setPixelSize(30);
    label.setFont(font);
    label.SetForeColor(word);
    // A 30-pixel square glyph in a 60 by 40 label leaves solid inner pixels of the exact colour
    // even where its edges are blended, and the loops stop at the first one found.
    label.SetCaption(QStringLiteral("■"));
    const QImage image = label.grab().toImage();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            found = QColor(image.pixel(x, y)) == colour;
        }
    }
    QVERIFY2(found, "no pixel in the label's colour");
}

void TestForms::labelFitsItsLines() {
    // Eight lines in a label only just tall enough for them at the font's
    // em: they are closed up rather than cut off.
    QWidget parent;
    forms::Label label(&parent);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(12);
    label.setFont(font);
    // Eight lines, two of them empty; the trailing CR LF ends the last line and adds no ninth.
    label.SetCaption(QStringLiteral("1\r\n2\r\n\r\n4\r\n5\r\n\r\n7\r\n8\r\n"));
    label.setGeometry(0, 0, 100, 8 * 12);
    // At 96 pixels for eight lines of a 12-pixel em the pitch must shrink to fit the height, yet
    // never below the em.
    QVERIFY(label.LinePitch() * 8 <= label.height());
    QVERIFY(label.LinePitch() >= 12);

    label.setGeometry(0, 0, 100, 200);
    // With room to spare the pitch goes back to the font's own line spacing.
    QCOMPARE(label.LinePitch(), label.fontMetrics().lineSpacing());
}

// The width is the advance of the fitting text in GothicFont, so the rows hold whatever that
// font's actual character widths turn out to be.
void TestForms::labelLayOut_data() {
    QTest::addColumn<QString>("caption");
    // The label is exactly as wide as this text.
    QTest::addColumn<QString>("fitting");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("lines that fit stay as they are") << "ab cd\r\n\r\nef"
                                                     << "ab cd" << QStringList{"ab cd", "", "ef"};
    // "ab cd e" fits, so the line breaks at the last space within it, after "cd", and the space is
    // dropped.
    QTest::newRow("at the last space that fits") << "ab cd ef"
                                                 << "ab cd e" << QStringList{"ab cd", "ef"};
    // "abc" fits but the space after it does not; the break still falls there.
    QTest::newRow("a space just past the edge") << "abc def"
                                                << "abc" << QStringList{"abc", "def"};
    QTest::newRow("spaces at the break vanish") << "ab   cd"
                                                << "ab " << QStringList{"ab", "cd"};
    // With no space, the word is broken between characters at three per line.
    QTest::newRow("a long word between characters") << "abcdefgh"
                                                    << "abc" << QStringList{"abc", "def", "gh"};
    // Leading spaces are kept as text and give no break point.
    QTest::newRow("leading spaces are no break") << "  abcd"
                                                 << "  ab" << QStringList{"  ab", "cd"};
    QTest::newRow("Japanese between any characters")
        << QStringLiteral("最大文字数が") << QStringLiteral("最大文字")
        << QStringList{QStringLiteral("最大文字"), QStringLiteral("数が")};
    // Each source line is wrapped on its own, and the trailing CR LF adds no empty last line.
    QTest::newRow("each line of several") << "ab cd\r\nef gh\r\n"
                                          << "ab" << QStringList{"ab", "cd", "ef", "gh"};
    // The width holds one such character, a surrogate pair, and each line takes a pair whole.
    QTest::newRow("a surrogate pair stays whole")
        << QStringLiteral("𠮷𠮷𠮷") << QStringLiteral("𠮷")
        << QStringList{QStringLiteral("𠮷"), QStringLiteral("𠮷"), QStringLiteral("𠮷")};
    // The width of "a" is narrower than either character, yet each line still takes one character
    // rather than none.
    QTest::newRow("a character wider than the label")
        << QStringLiteral("あい") << "a" << QStringList{QStringLiteral("あ"), QStringLiteral("い")};
}

void TestForms::labelLayOut() {
    QFETCH(QString, caption);
    QFETCH(QString, fitting);
    QFETCH(QStringList, lines);

    const QFontMetrics metrics(GothicFont());
    // LayOutCaption takes the width in pixels and the metrics to measure with.
    QCOMPARE(forms::LayOutCaption(caption, metrics.horizontalAdvance(fitting), metrics), lines);
}

void TestForms::labelWrapsWithinItsWidth() {
    // The report label's size in the status window: 2550 x 1560 twips.
    QWidget parent;
    forms::Label label(&parent);
    label.setFont(GothicFont());
    // 170 by 104 pixels is 2550 by 1560 twips at 15 twips per pixel, that is at 96 dpi.
    label.setGeometry(0, 0, 170, 104);

    const QString message = QStringLiteral("最大文字数が数値として認識できません");
    label.SetCaption(message);
    QCOMPARE(label.Lines().size(), 2);
    // Wrapping only splits the caption: joined again, the lines give back the message exactly.
    QCOMPARE(label.Lines().join(QString()), message);
    for (const QString& line : label.Lines()) {
        // Each line must fit inside contentsRect, within the label's frame and margins.
        QVERIFY2(label.fontMetrics().horizontalAdvance(line) <= label.contentsRect().width(),
                 qPrintable(line));
    }
    QVERIFY(label.LinePitch() * 2 <= label.height());

    // Wider, it fits on one line again.
    label.setGeometry(0, 0, 400, 104);
    // Widening the label lays the caption out again, and it fits on one line.
    QCOMPARE(label.Lines(), QStringList{message});
    label.setGeometry(0, 0, 170, 104);

    // The report's lines fit and stay exactly as they are.
    const QStringList report{QStringLiteral("現在の文字数：    123 文字"),
                             QStringLiteral("　文字数比較：   -133 文字"),
                             QString(),
                             QStringLiteral("　選択文字数：     10 文字"),
                             QStringLiteral("削除後文字数：    113 文字"),
                             QString(),
                             QStringLiteral("　貼付文字数：      5 文字"),
                             QStringLiteral("貼付後文字数：    118 文字")};
    // Full-width spaces and runs of spaces in these lines must survive unchanged, and each fits
    // the width, so none is wrapped.
    label.SetCaption(report.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QCOMPARE(label.Lines(), report);
    // Eight lines within 104 pixels need a pitch of at most 13.
    QVERIFY(label.LinePitch() * 8 <= label.height());
}

// As in the clipboard's own test: the system side holds LF breaks and the layer reads CR LF.
void TestForms::clipboardLineBreaks_data() {
    QTest::addColumn<QString>("put");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("read");
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\nb"
                           << "a\r\nb";
    QTest::newRow("LF") << "a\nb"
                        << "a\nb"
                        << "a\r\nb";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\nb"
                             << "a\r\nb";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("no-break space")
        << QStringLiteral("\u00A0") << QStringLiteral("\u00A0") << QStringLiteral("\u00A0");
}

void TestForms::clipboardLineBreaks() {
    QFETCH(QString, put);
    QFETCH(QString, system);
    QFETCH(QString, read);
    forms::Clipboard::SetText(put);
    QCOMPARE(QGuiApplication::clipboard()->text(), system);
    QCOMPARE(forms::Clipboard::GetText(), read);
}

void TestForms::clipboardSeesOtherWriters() {
    forms::Clipboard::SetText(QStringLiteral("mine"));
    QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("mine"));
    QGuiApplication::clipboard()->setText(QStringLiteral("theirs\nnow"));
    // Polled, because another writer's change reaches the layer through events.
    QTRY_COMPARE(forms::Clipboard::GetText(), QStringLiteral("theirs\r\nnow"));
    QGuiApplication::clipboard()->clear();
    QTRY_COMPARE(forms::Clipboard::GetText(), QString());
}

void TestForms::formClientSizeInTwips() {
    RecordingForm form;
    // At 96 dpi 2670 by 2325 twips is exactly 178 by 155 pixels; at other dpi the rounding to
    // whole pixels keeps the read back within one pixel's worth of twips.
    form.SetClientSize(2670, 2325, true);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const double twipsPerPixel = forms::kTwipsPerInch / form.logicalDpiX();
    QVERIFY(qAbs(form.ScaleWidth() - 2670) < twipsPerPixel);
    QVERIFY(qAbs(form.ScaleHeight() - 2325) < twipsPerPixel);
    QCOMPARE(form.Client()->width(), forms::TwipsToPixelsX(&form, 2670));

    // Left and Top place the outer frame, so the frame's top-left must reach 150, 90 pixels;
    // polled because the window system moves it.
    form.SetLeft(150 * twipsPerPixel);
    form.SetTop(90 * twipsPerPixel);
    QTRY_COMPARE(form.frameGeometry().topLeft(), QPoint(150, 90));
    QCOMPARE(form.Left(), 150 * twipsPerPixel);
    // Width is the outer frame's width in twips, not the client's.
    QCOMPARE(form.Width(), form.frameGeometry().width() * twipsPerPixel);
}

void TestForms::formUnload_data() {
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<int>("cancelQuery");
    QTest::addColumn<int>("cancelUnload");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("unloaded");

    const QStringList all{"Load", "QueryUnload 0", "Unload"};
    QTest::newRow("user closes") << true << 0 << 0 << all << true;
    QTest::newRow("user close cancelled by QueryUnload")
        << true << 1 << 0 << QStringList{"Load", "QueryUnload 0"} << false;
    // Unload is cancelled after QueryUnload let it pass, so all three handlers ran and the form
    // stays.
    QTest::newRow("user close cancelled by Unload") << true << 0 << 1 << all << false;
    QTest::newRow("program unloads")
        << false << 0 << 0 << QStringList{"Load", "QueryUnload 1", "Unload"} << true;
    QTest::newRow("program unload cancelled")
        << false << 1 << 0 << QStringList{"Load", "QueryUnload 1"} << false;
}

void TestForms::formUnload() {
    QFETCH(bool, byUser);
    QFETCH(int, cancelQuery);
    QFETCH(int, cancelUnload);
    QFETCH(QStringList, calls);
    QFETCH(bool, unloaded);

    RecordingForm form;
    form.cancelQuery = cancelQuery;
    form.cancelUnload = cancelUnload;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The user's route is QWidget::close, as the title bar's close button does; the program's
    // route is Unload, which returns whether the form went.
    if (byUser) {
        form.close();
    } else {
        QCOMPARE(form.Unload(), unloaded);
    }
    QCOMPARE(QStringList(form.calls.begin(), form.calls.end()), calls);
    QCOMPARE(form.IsLoaded(), !unloaded);
    // A cancelled unload leaves the form both loaded and shown.
    QCOMPARE(form.isVisible(), !unloaded);
}

void TestForms::formResizeAtFirstShow() {
    RecordingForm form;
    form.SetClientSize(3000, 2000, false);
    form.Load();
    // Load alone, before any show, raises no Form_Resize.
    QCOMPARE(form.resizes, 0);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.resizes >= 1);

    const int before = form.resizes;
    form.move(form.pos() + QPoint(30, 20));
    // qWait(0) processes pending events; a move without a change of size must raise no
    // Form_Resize.
    QTest::qWait(0);
    QCOMPARE(form.resizes, before);
    form.resize(form.size() + QSize(40, 10));
    // A change of size raises at least one, polled as it comes through events.
    QTRY_VERIFY(form.resizes > before);
}

void TestForms::chooseWindowSystem_data() {
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    // With nothing chosen the variable is set to xcb then wayland, a list Qt tries in order; a
    // value already in the environment is kept, and a -platform argument leaves the variable
    // unset.
    QTest::newRow("nothing chosen") << QByteArray() << QStringList{} << QByteArray("xcb;wayland");
    QTest::newRow("environment wins")
        << QByteArray("wayland") << QStringList{} << QByteArray("wayland");
    QTest::newRow("-platform wins")
        << QByteArray() << QStringList{"-platform", "wayland"} << QByteArray();
    QTest::newRow("other arguments")
        << QByteArray() << QStringList{"-style", "fusion"} << QByteArray("xcb;wayland");
}

void TestForms::chooseWindowSystem() {
    QFETCH(QByteArray, preset);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);

#if !defined(Q_OS_LINUX)
    QSKIP("X11 is chosen only where it is the usual window system");
#endif
    // The variable is process-wide, so it is saved and put back right after reading, before any
    // check can end the test.
    const QByteArray saved = qgetenv("QT_QPA_PLATFORM");
    if (preset.isNull()) {
        qunsetenv("QT_QPA_PLATFORM");
    } else {
        qputenv("QT_QPA_PLATFORM", preset);
    }
    // argv[0] is the program name; storage owns the bytes argv points into, is filled completely
    // before any pointer is taken, and outlives the call.
    std::vector<QByteArray> storage{QByteArray("varnoku")};
    for (const QString& argument : arguments) {
        storage.push_back(argument.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : storage) {
        argv.push_back(argument.data());
    }
    forms::Program::ChooseWindowSystem(static_cast<int>(argv.size()), argv.data());
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", saved);
    QCOMPARE(chosen, expected);
}

QTEST_MAIN(TestForms)
#include "test_forms.moc"
