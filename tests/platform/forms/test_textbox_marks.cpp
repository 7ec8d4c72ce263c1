// The text box's marks: where the text passes its limit, the characters code
// page 932 cannot hold and those whose bytes depend on the converter, the
// move to the next one, their tooltips, and what the writer sees of them.

#include "paint_recorder.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/textbox.h"
#include "platform/qtext.h"
#include "platform/text/cp932.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using Ranges = QList<QPair<int, int>>;

Ranges AsRanges(const std::vector<forms::TextRange>& marks) {
    Ranges ranges;
    for (const forms::TextRange& range : marks) {
        ranges.append({range.first, range.second});
    }
    return ranges;
}

Ranges Unheld(forms::TextBox& box) {
    return AsRanges(box.UnheldMarks());
}

Ranges Dependent(forms::TextBox& box) {
    return AsRanges(box.ConverterDependentMarks());
}

// Where the count of the text (line breaks written CR LF) first passes
// `limit`, as a position in the document, worked out character by
// character; -1 when it never does.
int SlowLimitStart(const QString& crLfText, qint64 limit, bool bytes) {
    qint64 count = 0;
    int position = 0;
    for (qsizetype i = 0; i < crLfText.size();) {
        qsizetype units = 1;
        if (crLfText.mid(i, 2) == QStringLiteral("\r\n") ||
            (crLfText[i].isHighSurrogate() && i + 1 < crLfText.size() &&
             crLfText[i + 1].isLowSurrogate())) {
            units = 2;
        }
        const QString character = crLfText.mid(i, units);
        count += bytes ? platform::Cp932ByteLength(platform::View(character)) : units;
        if (count > limit) {
            return position;
        }
        // A line break is one position in the document.
        position += character == QStringLiteral("\r\n") ? 1 : static_cast<int>(units);
        i += units;
    }
    return -1;
}

// A text box shown on its own, in the program's font.
class ShownBox {
public:
    explicit ShownBox(QSize size = QSize(400, 300)) : box_(&window_) {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(15);
        box_.setFont(font);
        window_.resize(size);
        box_.setGeometry(window_.rect());
        window_.show();
    }
    forms::TextBox& Box() { return box_; }
    QWidget& Window() { return window_; }

    // Whether what the screen shows of the box's view is what painting the
    // whole view afresh gives.
    bool ShowsAFreshPaint() {
        const QRect view = box_.viewport()->rect();
        const QPoint origin = box_.viewport()->mapTo(&window_, QPoint());
        const QImage onScreen =
            window_.screen()
                ->grabWindow(window_.winId(), origin.x(), origin.y(), view.width(), view.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        return onScreen == box_.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    QWidget window_;
    forms::TextBox box_;
};

void Select(forms::TextBox& box, int start, int end) {
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

QPair<int, int> Selection(const forms::TextBox& box) {
    return {box.textCursor().selectionStart(), box.textCursor().selectionEnd()};
}

// The centre of the character at `position` in the viewport.
QPoint CharacterCentre(const forms::TextBox& box, int position) {
    QTextCursor cursor(box.document());
    cursor.setPosition(position);
    const QRect left = box.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = box.cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
}

// Whether some pixel just under the character at `position` (down to a
// little below its line) is pure red, in a grab of the box's viewport.
bool RedBelow(const forms::TextBox& box, const QImage& image, int position) {
    QTextCursor cursor(box.document());
    cursor.setPosition(position);
    const QRect left = box.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = box.cursorRect(cursor);
    const qreal ratio = image.devicePixelRatio();
    for (int y = left.center().y(); y <= left.bottom() + 2; ++y) {
        for (int x = left.left(); x < right.left(); ++x) {
            if (QColor(image.pixel(QPoint(x, y) * ratio)) == QColor(Qt::red)) {
                return true;
            }
        }
    }
    return false;
}

// What is drawn just under the character at `position`: '~' the red
// zigzag, ':' the dotted line, '.' neither.
QChar UnderlineBelow(const forms::TextBox& box, const QImage& image, int position) {
    if (RedBelow(box, image, position)) {
        return u'~';
    }
    QTextCursor cursor(box.document());
    cursor.setPosition(position);
    const QRect left = box.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = box.cursorRect(cursor);
    const qreal ratio = image.devicePixelRatio();
    for (int y = left.center().y(); y <= left.bottom() + 2; ++y) {
        for (int x = left.left(); x < right.left(); ++x) {
            if (image.pixel(QPoint(x, y) * ratio) == (forms::kDottedLineColor | 0xFF000000U)) {
                return u':';
            }
        }
    }
    return u'.';
}

} // namespace

class TestTextBoxMarks : public QObject {
    Q_OBJECT

private slots:
    void limitMarkStart_data();
    void limitMarkStart();
    void limitMarkOfManyLines();
    void limitMarkFollowsEditsLimitAndUnit();
    void limitMarkCoversTheRestOfTheText();
    void limitAndCaretLinesKeepTheirGlyphs();
    void unheldMarks_data();
    void unheldMarks();
    void unheldMarksOnlyInBytes();
    void unheldMarksFollowScrolling();
    void scrollingPaintsOnlyWhatComesIntoView();
    void anEditPaintsOnce_data();
    void anEditPaintsOnce();
    void unheldMarksOfALongLineFollowTheView();
    void unheldMarksFollowEditsOfTheirLineAndTheFont();
    void converterDependentMarks_data();
    void converterDependentMarks();
    void dottedLinesAsDrawn();
    void nextUnheld_data();
    void nextUnheld();
    void nextUnheldFromTheKeyboard();
    void nextUnheldWithNone();
    void nextVisitsBothKindsInOrder();
    void toolTipText_data();
    void toolTipText();
    void converterDependentToolTipText_data();
    void converterDependentToolTipText();
    void toolTipOverAMark();
    void marksAsDrawn();
    void marksFollowVisualLines();
    void marksCanBeTurnedOff();
    void contextMenu();
    void longLineDrawsAsLaidOutAfresh_data();
    void longLineDrawsAsLaidOutAfresh();
};

void TestTextBoxMarks::limitMarkStart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("bytes");
    QTest::addColumn<int>("start"); // -1: no mark

    QTest::newRow("ASCII within") << "abc" << qint64(3) << false << -1;
    QTest::newRow("ASCII one over") << "abcd" << qint64(3) << false << 3;
    QTest::newRow("ASCII one over, bytes") << "abcd" << qint64(3) << true << 3;
    QTest::newRow("kana, characters") << "あいうえ" << qint64(2) << false << 2;
    QTest::newRow("kana, bytes: never half a character") << "あいうえ" << qint64(3) << true << 1;
    QTest::newRow("kana, bytes exactly") << "あいうえ" << qint64(4) << true << 2;
    QTest::newRow("half-width kana, bytes") << "ｱｲｳｴ" << qint64(2) << true << 2;
    QTest::newRow("emoji at the limit, characters") << "a😀b" << qint64(2) << false << 1;
    QTest::newRow("emoji within, characters") << "a😀b" << qint64(3) << false << 3;
    QTest::newRow("emoji at the limit, bytes") << "ab😀c" << qint64(2) << true << 2;
    QTest::newRow("emoji is one byte") << "ab😀c" << qint64(3) << true << 4;
    QTest::newRow("CR LF at the limit, characters") << "ab\ncd" << qint64(3) << false << 2;
    QTest::newRow("CR LF just within, characters") << "ab\ncd" << qint64(4) << false << 3;
    QTest::newRow("CR LF at the limit, bytes") << "あ\nい" << qint64(3) << true << 1;
    QTest::newRow("empty line's break, bytes") << "一行目\nｶﾀｶﾅ\n\nabc" << qint64(15) << true << 9;
    QTest::newRow("empty line's break, characters")
        << "一行目\nｶﾀｶﾅ\n\nabc" << qint64(10) << false << 8;
    QTest::newRow("limit in a later line") << "一行目\nｶﾀｶﾅ\n\nabc" << qint64(17) << true << 11;
    QTest::newRow("limit 0") << "abc" << qint64(0) << false << 0;
    QTest::newRow("negative limit") << "abc" << qint64(-5) << true << 0;
    QTest::newRow("negative limit, empty text") << "" << qint64(-1) << false << -1;
    // The box reads a line in windows of 65536 units.
    QTest::newRow("far into a long line, bytes")
        << QString(70000, u'a') + QStringLiteral("あb") << qint64(70001) << true << 70000;
    QTest::newRow("pair across a reading window, characters")
        << QString(65535, u'a') + QStringLiteral("𠮷z") << qint64(65536) << false << 65535;
    QTest::newRow("pair across a reading window, bytes")
        << QString(65535, u'a') + QStringLiteral("𠮷z") << qint64(65536) << true << 65537;
}

void TestTextBoxMarks::limitMarkStart() {
    QFETCH(QString, text);
    QFETCH(qint64, limit);
    QFETCH(bool, bytes);
    QFETCH(int, start);

    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(text);
    box.SetMarks(limit, bytes ? count::Unit::Bytes : count::Unit::Characters);
    QCOMPARE(box.LimitMarkStart().value_or(-1), start);
    if (limit >= 0) {
        QCOMPARE(start, SlowLimitStart(box.Text(), limit, bytes));
    }
}

// Limits at every count of a text of many lines of every kind, against the
// count character by character.
void TestTextBoxMarks::limitMarkOfManyLines() {
    QString text;
    for (int i = 0; i < 150; ++i) {
        text += QString(i % 4, u'あ') + QString(i % 3, u'x') +
                (i % 5 == 0 ? QStringLiteral("😀") : QString()) + QString(i % 7 == 0 ? 1 : 0, u'ｱ') +
                u'\n';
    }
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(text);
    const QString crLf = box.Text();
    for (const bool bytes : {false, true}) {
        const qint64 total = bytes ? box.Length().bytes : box.Length().characters;
        for (qint64 limit = 0; limit <= total; limit += 7) {
            box.SetMarks(limit, bytes ? count::Unit::Bytes : count::Unit::Characters);
            QCOMPARE(box.LimitMarkStart().value_or(-1), SlowLimitStart(crLf, limit, bytes));
        }
    }
}

void TestTextBoxMarks::limitMarkFollowsEditsLimitAndUnit() {
    QWidget parent;
    forms::TextBox box(&parent);
    box.SetText(QStringLiteral("abcdef"));
    box.SetMarks(3, count::Unit::Characters);
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(3));

    // Typing before the limit pushes its character past it.
    Select(box, 0, 0);
    box.SetSelText(QStringLiteral("あ"));
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(3));
    box.SetMarks(3, count::Unit::Bytes);
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(2));

    // Back within the limit: no mark; undone: the mark is back.
    Select(box, 1, 7);
    box.SetSelText(QString());
    QCOMPARE(box.Text(), QStringLiteral("あ"));
    QCOMPARE(box.LimitMarkStart(), std::nullopt);
    box.undo();
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(2));

    box.SetMarks(5, count::Unit::Bytes);
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(4));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    QCOMPARE(box.LimitMarkStart(), std::nullopt);
}

// The line the limit falls in keeps its glyphs while the limit stays in it,
// which every keystroke before it moves, and so do the line the caret is in,
// which every keystroke lays out and draws again, and the lines next to it,
// whose edges it draws again; no other line does, and what is drawn stays
// what painting afresh gives.
void TestTextBoxMarks::limitAndCaretLinesKeepTheirGlyphs() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("あいうえお\nかきくけこ\nさしすせそ\nたちつてと"));
    const auto keeping = [&box] {
        QList<int> lines;
        for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
            if (block.layout() != nullptr && block.layout()->cacheEnabled()) {
                lines << block.blockNumber();
            }
        }
        return lines;
    };
    const auto limitLine = [&box] {
        return box.document()->findBlock(box.LimitMarkStart().value_or(-1)).blockNumber();
    };
    const auto drawnAsPaintedAfresh = [&shown] {
        QCoreApplication::processEvents();
        return shown.ShowsAFreshPaint();
    };

    // The caret is after the text set, in the last line.
    box.SetMarks(8, count::Unit::Characters);
    QCOMPARE(limitLine(), 1);
    QCOMPARE(keeping(), (QList<int>{1, 2, 3}));
    QVERIFY(drawnAsPaintedAfresh());
    // Typed before it, the limit moves within its line; the caret's line
    // now is the first, and the last two let their glyphs go.
    Select(box, 0, 0);
    box.SetSelText(QStringLiteral("ん"));
    QCOMPARE(limitLine(), 1);
    QCOMPARE(keeping(), (QList<int>{0, 1}));
    QVERIFY(drawnAsPaintedAfresh());
    // A limit in another line: the line it left lets its glyphs go.
    box.SetMarks(16, count::Unit::Characters);
    QCOMPARE(limitLine(), 2);
    QCOMPARE(keeping(), (QList<int>{0, 1, 2}));
    QVERIFY(drawnAsPaintedAfresh());
    // The caret in the limit's line, edited there: the line is laid out and
    // drawn anew, and keeps its glyphs while either stays in it.
    Select(box, 14, 14);
    box.SetSelText(QStringLiteral("ゑ"));
    QCOMPARE(keeping(), (QList<int>{1, 2, 3}));
    QVERIFY(drawnAsPaintedAfresh());
    box.SetMarks(8, count::Unit::Characters);
    QCOMPARE(limitLine(), 1);
    QCOMPARE(keeping(), (QList<int>{1, 2, 3}));
    // A line broken in two: the caret's new line keeps its glyphs.
    box.SetSelText(QStringLiteral("\n"));
    QCOMPARE(box.textCursor().blockNumber(), 3);
    QCOMPARE(keeping(), (QList<int>{1, 2, 3, 4}));
    QVERIFY(drawnAsPaintedAfresh());
    // A new text: its lines are others under the same numbers.
    box.SetText(QStringLiteral("すせそ\nたちつ\nな\nに"));
    QCOMPARE(limitLine(), 1);
    QCOMPARE(keeping(), (QList<int>{1, 2, 3}));
    QVERIFY(drawnAsPaintedAfresh());
}

// The background runs from the limit to the end of the text, whatever the
// edits since; a line break past the limit shows after its line.
void TestTextBoxMarks::limitMarkCoversTheRestOfTheText() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    // Ideographic spaces draw no ink: their cells show the background alone.
    box.SetText(QStringLiteral("\u3000\u3000\n\u3000\u3000\n\u3000"));
    box.SetMarks(1, count::Unit::Characters);
    const QColor base = box.palette().color(QPalette::Base);
    const auto marked = [&box, &base](std::initializer_list<int> positions) {
        const QImage image = box.viewport()->grab().toImage();
        QString cells;
        for (const int position : positions) {
            const QPoint centre = CharacterCentre(box, position) * image.devicePixelRatio();
            cells += QColor(image.pixel(centre)) == base ? u'.' : u'#';
        }
        return cells;
    };
    QCOMPARE(marked({0, 1, 3, 4, 6}), QStringLiteral(".####"));
    box.moveCursor(QTextCursor::End);
    box.insertPlainText(QStringLiteral("\u3000"));
    QCOMPARE(marked({0, 1, 3, 4, 6, 7}), QStringLiteral(".#####"));
    box.SetMarks(6, count::Unit::Characters);
    QCOMPARE(marked({0, 1, 3, 4, 6, 7}), QStringLiteral("....##"));

    // Only the break of the first line is past the limit: a space's width
    // after its last character.
    box.SetMarks(2, count::Unit::Characters);
    QTextCursor cursor(box.document());
    cursor.setPosition(2);
    const QRect end = box.cursorRect(cursor);
    const QImage image = box.viewport()->grab().toImage();
    const QPoint afterLine = QPoint(end.left() + 3, end.center().y()) * image.devicePixelRatio();
    QVERIFY(QColor(image.pixel(afterLine)) != base);
    QCOMPARE(marked({1, 3}), QStringLiteral(".#"));
}

void TestTextBoxMarks::unheldMarks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ranges>("marks");

    QTest::newRow("yen, overline, wave dash and minus are held")
        << QStringLiteral("\u00A5\u203E\u301C\u2212") << Ranges{};
    QTest::newRow("ASCII and half-width kana are held") << QStringLiteral("a~\\ｱﾟ") << Ranges{};
    QTest::newRow("é") << QStringLiteral("caf\u00E9") << Ranges{{3, 4}};
    QTest::newRow("euro") << QStringLiteral("1€") << Ranges{{1, 2}};
    QTest::newRow("emoji") << QStringLiteral("a😀b") << Ranges{{1, 3}};
    QTest::newRow("kanji beyond the BMP") << QStringLiteral("𠮷野家") << Ranges{{0, 2}};
    QTest::newRow("tag character, with what it follows")
        << QStringLiteral("a\U000E0061b") << Ranges{{0, 3}};
    QTest::newRow("combining accent, with its letter")
        << QStringLiteral("xe\u0301y") << Ranges{{1, 3}};
    QTest::newRow("flag") << QStringLiteral("🇯🇵!") << Ranges{{0, 4}};
    QTest::newRow("lone surrogate") << u'a' + QString(QChar(0xD83D)) + u'b' << Ranges{{1, 2}};
    QTest::newRow("side by side") << QStringLiteral("éé") << Ranges{{0, 1}, {1, 2}};
    QTest::newRow("on several lines")
        << QStringLiteral("é\nあ😀\n\nx\u00E8") << Ranges{{0, 1}, {3, 5}, {8, 9}};
}

void TestTextBoxMarks::unheldMarks() {
    QFETCH(QString, text);
    QFETCH(Ranges, marks);

    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(text);
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    QCOMPARE(Unheld(box), marks);
}

void TestTextBoxMarks::unheldMarksOnlyInBytes() {
    ShownBox shown;
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("café"));
    box.SetMarks(2, count::Unit::Characters);
    QCOMPARE(Unheld(box), Ranges{});
    box.SetMarks(2, count::Unit::Bytes);
    QCOMPARE(Unheld(box), (Ranges{{3, 4}}));
    box.SetMarks(2, count::Unit::Characters);
    QCOMPARE(Unheld(box), Ranges{});
}

// Only the lines on screen are marked; those that scroll into view are.
void TestTextBoxMarks::unheldMarksFollowScrolling() {
    ShownBox shown(QSize(300, 200));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    QString text;
    for (int line = 0; line < 3000; ++line) {
        text += QStringLiteral("行%1 é\n").arg(line);
    }
    box.SetText(text);
    box.moveCursor(QTextCursor::Start);
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    const auto lines = [&box] {
        QList<int> numbers;
        for (const forms::TextRange& range : box.UnheldMarks()) {
            numbers.append(box.document()->findBlock(range.first).blockNumber());
        }
        return numbers;
    };
    QList<int> onScreen = lines();
    QVERIFY(!onScreen.isEmpty());
    QCOMPARE(onScreen.first(), 0);
    QVERIFY2(onScreen.size() < 30, qPrintable(QString::number(onScreen.size())));

    box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
    onScreen = lines();
    QVERIFY(!onScreen.isEmpty());
    QCOMPARE(onScreen.last(), 2999);
    QCOMPARE(onScreen.last() - onScreen.first() + 1, onScreen.size());

    // A line typed at the end is marked at once.
    box.moveCursor(QTextCursor::End);
    box.insertPlainText(QStringLiteral("😀"));
    QCOMPARE(lines().last(), 3000);
}

// A scroll moves what is on screen and paints only what comes into view,
// as Qt does without marks: the marks that moved with the text are where
// they belong, and not painted again.
void TestTextBoxMarks::scrollingPaintsOnlyWhatComesIntoView() {
    ShownBox shown(QSize(300, 200));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.setCursorWidth(0); // no blinking caret in the pixels compared
    QString text;
    for (int line = 0; line < 300; ++line) {
        text += QStringLiteral("行%1 é〜%2\n").arg(line).arg(QString(line % 40, u'x'));
    }
    box.SetText(text);
    box.moveCursor(QTextCursor::Start);
    // Past the limit from the first line on, with a wavy and a dotted line on
    // each.
    box.SetMarks(5, count::Unit::Bytes);
    QVERIFY(!box.UnheldMarks().empty());
    QVERIFY(!box.ConverterDependentMarks().empty());
    QVERIFY(box.LimitMarkStart().has_value());

    PaintRecorder recorder(box.viewport());
    const QRect view = box.viewport()->rect();
    const int lineHeight = box.cursorRect().height();
    const struct {
        QScrollBar* bar;
        int by;
        int most; // of the view's height or width painted again
    } steps[] = {
        {box.verticalScrollBar(), 1, 2 * lineHeight},
        {box.verticalScrollBar(), 3, 4 * lineHeight},
        {box.verticalScrollBar(), -2, 3 * lineHeight},
        {box.horizontalScrollBar(), 20, 40},
    };
    for (const auto& step : steps) {
        QCoreApplication::processEvents();
        recorder.painted = QRegion();
        recorder.paints = 0;
        step.bar->setValue(step.bar->value() + step.by);
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(recorder.paints, 1);
        const QRect bounds = recorder.painted.boundingRect();
        const bool vertical = step.bar == box.verticalScrollBar();
        QVERIFY2((vertical ? bounds.height() : bounds.width()) <= step.most,
                 qPrintable(QStringLiteral("%1 by %2: painted %3x%4 of %5x%6")
                                .arg(vertical ? QStringLiteral("down") : QStringLiteral("right"))
                                .arg(step.by)
                                .arg(bounds.width())
                                .arg(bounds.height())
                                .arg(view.width())
                                .arg(view.height())));
        // What is on screen is what painting the whole view afresh gives.
        QVERIFY(shown.ShowsAFreshPaint());
    }
}

// An edit that moves marks on other lines repaints the view once: the line
// edited and the marks that moved, together.
void TestTextBoxMarks::anEditPaintsOnce_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("bytes");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");

    // The limit falls on the third line, at し; the edit is on the first,
    // and moves it a character back or on.
    QTest::newRow("typed, characters") << qint64(11) << false << int(Qt::Key_X) << "x";
    QTest::newRow("typed, bytes") << qint64(18) << true << int(Qt::Key_X) << "x";
    QTest::newRow("deleted, characters") << qint64(11) << false << int(Qt::Key_Delete) << "";
    QTest::newRow("deleted, bytes") << qint64(18) << true << int(Qt::Key_Delete) << "";
}

void TestTextBoxMarks::anEditPaintsOnce() {
    QFETCH(qint64, limit);
    QFETCH(bool, bytes);
    QFETCH(int, key);
    QFETCH(QString, typed);

    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.setCursorWidth(0); // no blinking caret in the paints counted
    // In bytes a wavy line too, on the fourth line.
    box.SetText(QStringLiteral("あいう\nかきく\nさしすせそ\nたéち\n"));
    box.SetMarks(limit, bytes ? count::Unit::Bytes : count::Unit::Characters);
    box.moveCursor(QTextCursor::Start);
    box.moveCursor(QTextCursor::NextCharacter);
    const auto limitCharacter = [&box] {
        return box.document()->characterAt(box.LimitMarkStart().value_or(-1));
    };
    QCOMPARE(limitCharacter(), QChar(u'し'));
    QCOMPARE(!box.UnheldMarks().empty(), bytes);

    PaintRecorder recorder(box.viewport());
    QCoreApplication::processEvents();
    recorder.painted = QRegion();
    recorder.paints = 0;
    // Nothing asks where the marks are before the repaint.
    QTest::keyClick(&box, static_cast<Qt::Key>(key));
    QTRY_VERIFY(recorder.paints > 0);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(recorder.paints, 1);
    QCOMPARE(box.document()->firstBlock().text(),
             typed.isEmpty() ? QStringLiteral("あう") : QStringLiteral("あxいう"));
    QCOMPARE(limitCharacter(), typed.isEmpty() ? QChar(u'す') : QChar(u'さ'));
    // The repaint took in where the limit is now.
    QVERIFY(recorder.painted.contains(CharacterCentre(box, box.LimitMarkStart().value_or(0))));
    QVERIFY(shown.ShowsAFreshPaint());
}

// Of a line far wider than the box, only what is in view is read.
void TestTextBoxMarks::unheldMarksOfALongLineFollowTheView() {
    ShownBox shown(QSize(300, 200));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    QString line(20000, u'a');
    line[10] = u'é';
    line[15000] = u'é';
    box.SetText(line);
    box.moveCursor(QTextCursor::Start);
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    QCOMPARE(Unheld(box), (Ranges{{10, 11}}));

    QTextCursor cursor = box.textCursor();
    cursor.setPosition(15000);
    box.setTextCursor(cursor);
    box.ensureCursorVisible();
    QCOMPARE(Unheld(box), (Ranges{{15000, 15001}}));
}

// What a line's marks are is kept with the line: an edit of the line, an
// undo and a new font all move them.
void TestTextBoxMarks::unheldMarksFollowEditsOfTheirLineAndTheFont() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("aébc\nxyz"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    const auto underlined = [&box]() {
        const QImage image = box.viewport()->grab().toImage();
        QString cells;
        for (int position = 0; position < 4; ++position) {
            cells += RedBelow(box, image, position) ? u'~' : u'.';
        }
        return cells;
    };
    QCOMPARE(Unheld(box), (Ranges{{1, 2}}));
    QCOMPARE(underlined(), QStringLiteral(".~.."));

    Select(box, 0, 0);
    box.SetSelText(QStringLiteral("ｱ"));
    QCOMPARE(Unheld(box), (Ranges{{2, 3}}));
    QCOMPARE(underlined(), QStringLiteral("..~."));

    Select(box, 2, 3);
    box.SetSelText(QStringLiteral("e"));
    QCOMPARE(Unheld(box), Ranges{});
    QCOMPARE(underlined(), QStringLiteral("...."));
    box.undo();
    QCOMPARE(Unheld(box), (Ranges{{2, 3}}));
    QCOMPARE(underlined(), QStringLiteral("..~."));

    QFont larger = box.font();
    larger.setPixelSize(30);
    box.setFont(larger);
    QCOMPARE(underlined(), QStringLiteral("..~."));
}

void TestTextBoxMarks::converterDependentMarks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bytes");
    QTest::addColumn<Ranges>("dotted");
    QTest::addColumn<Ranges>("wavy");

    for (const char16_t c :
         {u'\u301C', u'\u2212', u'\u2016', u'\u2014', u'\u00A2', u'\u00A3', u'\u00AC'}) {
        const QString name = QStringLiteral("U+%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
        QTest::newRow(qPrintable(name))
            << u'a' + QString(QChar(c)) + u'b' << true << Ranges{{1, 2}} << Ranges{};
    }
    QTest::newRow("their Windows twins")
        << QStringLiteral("\uFF5E\uFF0D\u2225\u2015\uFFE0\uFFE1\uFFE2") << true << Ranges{}
        << Ranges{};
    QTest::newRow("yen and overline: one byte either way")
        << QStringLiteral("\u00A5\u203E") << true << Ranges{} << Ranges{};
    QTest::newRow("unheld: the wavy line alone")
        << QStringLiteral("é€") << true << Ranges{} << Ranges{{0, 1}, {1, 2}};
    QTest::newRow("with an unheld combining mark: the wavy line alone")
        << QStringLiteral("x\u301C\u0301") << true << Ranges{} << Ranges{{1, 3}};
    QTest::newRow("side by side") << QStringLiteral("\u2014\u2014") << true
                                  << Ranges{{0, 1}, {1, 2}} << Ranges{};
    QTest::newRow("both kinds on several lines")
        << QStringLiteral("é\u301C\n\n\u00A2😀") << true << Ranges{{1, 2}, {4, 5}}
        << Ranges{{0, 1}, {5, 7}};
    QTest::newRow("counting characters: none")
        << QStringLiteral("é\u301C\n\n\u00A2😀") << false << Ranges{} << Ranges{};
}

void TestTextBoxMarks::converterDependentMarks() {
    QFETCH(QString, text);
    QFETCH(bool, bytes);
    QFETCH(Ranges, dotted);
    QFETCH(Ranges, wavy);

    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(text);
    box.SetMarks(std::nullopt, bytes ? count::Unit::Bytes : count::Unit::Characters);
    QCOMPARE(Dependent(box), dotted);
    QCOMPARE(Unheld(box), wavy);
}

// In the box's own pixels: a dotted line under what depends on the
// converter, the zigzag under what the code page cannot hold, each where it
// belongs, through edits, the unit and a new font.
void TestTextBoxMarks::dottedLinesAsDrawn() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("x\u301Cé\u00ACx\n\u2212"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    const auto underlined = [&box]() {
        const QImage image = box.viewport()->grab().toImage();
        QString cells;
        for (const int position : {0, 1, 2, 3, 4, 6}) {
            cells += UnderlineBelow(box, image, position);
        }
        return cells;
    };
    QCOMPARE(underlined(), QStringLiteral(".:~:.:"));

    Select(box, 1, 2);
    box.SetSelText(QStringLiteral("\uFF5E"));
    QCOMPARE(underlined(), QStringLiteral("..~:.:"));
    box.undo();
    QCOMPARE(underlined(), QStringLiteral(".:~:.:"));

    QFont larger = box.font();
    larger.setPixelSize(30);
    box.setFont(larger);
    QCOMPARE(underlined(), QStringLiteral(".:~:.:"));

    box.SetMarks(std::nullopt, count::Unit::Characters);
    QCOMPARE(underlined(), QStringLiteral("......"));
}

void TestTextBoxMarks::nextUnheld_data() {
    QTest::addColumn<int>("from"); // the selection before
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("start"); // the selection after
    QTest::addColumn<int>("end");

    // a é b | 😀 c x̂ : positions a0 é1 b2 break3 😀4 c6 x7 ◌̂8, end 9
    QTest::newRow("from the start") << 0 << 0 << 1 << 2;
    QTest::newRow("from just before") << 1 << 1 << 1 << 2;
    QTest::newRow("from the one selected") << 1 << 2 << 4 << 6;
    QTest::newRow("from after it") << 2 << 2 << 4 << 6;
    QTest::newRow("from the line break") << 3 << 3 << 4 << 6;
    QTest::newRow("with what combines") << 6 << 6 << 7 << 9;
    QTest::newRow("from a selection across one") << 0 << 6 << 7 << 9;
    QTest::newRow("past the last: from the start again") << 9 << 9 << 1 << 2;
    QTest::newRow("the last selected: the first") << 7 << 9 << 1 << 2;
}

void TestTextBoxMarks::nextUnheld() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, start);
    QFETCH(int, end);

    ShownBox shown;
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("aéb\n😀cx\u0302"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    Select(box, from, to);
    QVERIFY(box.SelectNextUnheld());
    QCOMPARE(Selection(box), qMakePair(start, end));
}

void TestTextBoxMarks::nextUnheldFromTheKeyboard() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("aé😀"));
    box.moveCursor(QTextCursor::Start);

    // Counting characters, nothing is marked and F8 moves nothing.
    box.SetMarks(std::nullopt, count::Unit::Characters);
    QTest::keyClick(&box, Qt::Key_F8);
    QCOMPARE(Selection(box), qMakePair(0, 0));
    QVERIFY(!box.SelectNextUnheld());

    box.SetMarks(std::nullopt, count::Unit::Bytes);
    QTest::keyClick(&box, Qt::Key_F8);
    QCOMPARE(Selection(box), qMakePair(1, 2));
    QTest::keyClick(&box, Qt::Key_F8);
    QCOMPARE(Selection(box), qMakePair(2, 4));
    QTest::keyClick(&box, Qt::Key_F8);
    QCOMPARE(Selection(box), qMakePair(1, 2));
    QCOMPARE(box.Text(), QStringLiteral("aé😀"));
}

void TestTextBoxMarks::nextUnheldWithNone() {
    ShownBox shown;
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("漢字\uFF5Eかな\nabc"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    Select(box, 2, 4);
    QVERIFY(!box.SelectNextUnheld());
    QCOMPARE(Selection(box), qMakePair(2, 4));
}

// F8 visits the characters of both kinds in the order of the text, each
// once, and from the start again after the last.
void TestTextBoxMarks::nextVisitsBothKindsInOrder() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    // a0 〜1 é2 | −4 😀5 | | ¢9 〜10 ◌́11, end 12
    box.SetText(QStringLiteral("a\u301Cé\n\u2212😀\n\n\u00A2\u301C\u0301"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    box.moveCursor(QTextCursor::Start);
    const QList<QPair<int, int>> visits{{1, 2}, {2, 3}, {4, 5}, {5, 7}, {9, 10}, {10, 12}, {1, 2}};
    for (const QPair<int, int>& visit : visits) {
        QTest::keyClick(&box, Qt::Key_F8);
        QCOMPARE(Selection(box), visit);
    }
    // From a line break, across an empty line.
    Select(box, 7, 7);
    QVERIFY(box.SelectNextUnheld());
    QCOMPARE(Selection(box), qMakePair(9, 10));
}

void TestTextBoxMarks::toolTipText_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("tip");

    QTest::newRow("é") << QStringLiteral("é")
                       << QStringLiteral("「é」（U+00E9）はシフトJISにないため、1 バイトの「?」"
                                         "になります。");
    QTest::newRow("emoji") << QStringLiteral("😀")
                           << QStringLiteral("「😀」（U+1F600）はシフトJISにないため、1 バイトの"
                                             "「?」になります。");
    QTest::newRow("emoji with a skin tone")
        << QStringLiteral("👍🏽")
        << QStringLiteral("「👍🏽」（U+1F44D U+1F3FD）はシフトJISにないため、2 "
                          "バイトの「??」"
                          "になります。");
    QTest::newRow("letter with a combining accent")
        << QStringLiteral("e\u0301")
        << QStringLiteral(
               "「e\u0301」（U+0301）はシフトJISにないため、1 バイトの「?」になります。");
    QTest::newRow("lone surrogate")
        << QString(QChar(0xD83D))
        << QStringLiteral("「\uFFFD」（U+D83D）はシフトJISにないため、1 バイトの「?」になります。");
    // A letter with a run of combining marks: the first 32 code points shown
    // and listed, and how many more.
    const auto marks = [](int count) { return QString(count, QChar(0x0301)); };
    const auto codes = [](int count) {
        QStringList listed;
        for (int i = 0; i < count; ++i) {
            listed.append(QStringLiteral("U+0301"));
        }
        return listed.join(u' ');
    };
    QTest::newRow("31 combining marks: all shown")
        << u'e' + marks(31)
        << QStringLiteral("「e%1」（%2）はシフトJISにないため、31 バイトの「%3」になります。")
               .arg(marks(31), codes(31), QString(31, u'?'));
    QTest::newRow("32 combining marks: all listed, the last not shown")
        << u'e' + marks(32)
        << QStringLiteral("「e%1…」（%2）はシフトJISにないため、32 バイトの「%3」になります。")
               .arg(marks(31), codes(32), QString(32, u'?'));
    QTest::newRow("33 combining marks: one more")
        << u'e' + marks(33)
        << QStringLiteral("「e%1…」（%2 ほか 1 個）はシフトJISにないため、33 バイトの「%3…」"
                          "になります。")
               .arg(marks(31), codes(32), QString(32, u'?'));
    QTest::newRow("4,000 combining marks")
        << u'e' + marks(4000)
        << QStringLiteral("「e%1…」（%2 ほか 3968 個）はシフトJISにないため、4000 バイトの"
                          "「%3…」になります。")
               .arg(marks(31), codes(32), QString(32, u'?'));
    QTest::newRow("emoji beyond the 32nd code point")
        << QString(32, u'a') + QStringLiteral("😀")
        << QStringLiteral("「%1…」（U+1F600）はシフトJISにないため、1 バイトの「?」になります。")
               .arg(QString(32, u'a'));
}

void TestTextBoxMarks::toolTipText() {
    QFETCH(QString, character);
    QFETCH(QString, tip);
    QCOMPARE(forms::UnheldToolTip(character), tip);
}

void TestTextBoxMarks::converterDependentToolTipText_data() {
    QTest::addColumn<QChar>("character");
    QTest::addColumn<QString>("tip");

    QTest::newRow("wave dash") << QChar(0x301C)
                               << QStringLiteral("「\u301C」（U+301C）はここでは 2 バイトですが、"
                                                 "Windows の変換では 1 バイトの「?」になります。"
                                                 "「\uFF5E」（U+FF5E）ならどちらでも残ります。");
    QTest::newRow("minus sign") << QChar(0x2212)
                                << QStringLiteral("「\u2212」（U+2212）はここでは 2 バイトですが、"
                                                  "Windows の変換では 1 バイトの「?」になります。"
                                                  "「\uFF0D」（U+FF0D）ならどちらでも残ります。");
    QTest::newRow("not sign") << QChar(0x00AC)
                              << QStringLiteral("「\u00AC」（U+00AC）はここでは 2 バイトですが、"
                                                "Windows の変換では 1 バイトの「?」になります。"
                                                "「\uFFE2」（U+FFE2）ならどちらでも残ります。");
}

void TestTextBoxMarks::converterDependentToolTipText() {
    QFETCH(QChar, character);
    QFETCH(QString, tip);
    QCOMPARE(forms::ConverterDependentToolTip(character), tip);
}

void TestTextBoxMarks::toolTipOverAMark() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("abé😀\u2014"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    QWidget* viewport = box.viewport();
    const auto hover = [viewport](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
    };

    hover(CharacterCentre(box, 2));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), forms::UnheldToolTip(QStringLiteral("é")));
    hover(CharacterCentre(box, 3));
    QTRY_COMPARE(QToolTip::text(), forms::UnheldToolTip(QStringLiteral("😀")));
    hover(CharacterCentre(box, 5));
    QTRY_COMPARE(QToolTip::text(), forms::ConverterDependentToolTip(QChar(0x2014)));

    // Over a character the code page holds, and in characters, none.
    hover(CharacterCentre(box, 0));
    QTRY_VERIFY(!QToolTip::isVisible());
    box.SetMarks(std::nullopt, count::Unit::Characters);
    hover(CharacterCentre(box, 2));
    QTest::qWait(50);
    QVERIFY(!QToolTip::isVisible());
}

// In the box's own pixels: the background past the limit, and the red line
// under what the code page cannot hold, both where they belong.
void TestTextBoxMarks::marksAsDrawn() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    // Ideographic spaces draw no ink: their cells show the background alone.
    box.SetText(QStringLiteral("\u3000\u3000\u3000\u3000\nxéx"));
    box.SetMarks(4, count::Unit::Bytes);
    const QImage image = box.viewport()->grab().toImage();
    const QColor base = box.palette().color(QPalette::Base);
    const auto pixel = [&image, &box](int position) {
        const QPoint centre = CharacterCentre(box, position) * image.devicePixelRatio();
        return QColor(image.pixel(centre));
    };
    QCOMPARE(pixel(1), base);
    const QColor past = pixel(2);
    QVERIFY2(past.red() == 255 && past.green() < 230 && past.green() == past.blue(),
             qPrintable(past.name()));
    QCOMPARE(pixel(3), past);

    // Red just under the é, none under the x before it.
    QVERIFY(RedBelow(box, image, 6));
    QVERIFY(!RedBelow(box, image, 5));
}

// A line separator within a line starts another visual line: the marks
// follow the characters onto it.
void TestTextBoxMarks::marksFollowVisualLines() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    const QColor base = box.palette().color(QPalette::Base);
    const auto cells = [&box, &base](std::initializer_list<int> positions) {
        const QImage image = box.viewport()->grab().toImage();
        QString marked;
        for (const int position : positions) {
            const QPoint centre = CharacterCentre(box, position) * image.devicePixelRatio();
            marked += QColor(image.pixel(centre)) == base ? u'.' : u'#';
        }
        return marked;
    };

    // Ideographic spaces draw no ink: their cells show the background alone.
    box.SetText(QStringLiteral("\u3000\u3000\u2028\u3000\u3000\u3000\n\u3000"));
    QTextCursor second(box.document());
    second.setPosition(3);
    QVERIFY(box.cursorRect(second).top() > box.cursorRect(QTextCursor(box.document())).top());
    box.SetMarks(4, count::Unit::Characters);
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(4));
    QCOMPARE(cells({0, 1, 3, 4, 5, 7}), QStringLiteral("...###"));
    // From the line separator on: all of the second visual line.
    box.SetMarks(2, count::Unit::Characters);
    QCOMPARE(cells({0, 1, 3, 4, 5, 7}), QStringLiteral("..####"));
    box.SetMarks(1, count::Unit::Characters);
    QCOMPARE(cells({0, 1, 3, 4, 5, 7}), QStringLiteral(".#####"));

    // Wavy lines under what follows a separator too, on both visual lines.
    box.SetText(QStringLiteral("xé\u2028xéx\u2028é"));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    QCOMPARE(Unheld(box), (Ranges{{1, 2}, {2, 3}, {4, 5}, {6, 7}, {7, 8}}));
    const QImage image = box.viewport()->grab().toImage();
    QString underlined;
    for (const int position : {0, 1, 3, 4, 5, 7}) {
        underlined += RedBelow(box, image, position) ? u'~' : u'.';
    }
    QCOMPARE(underlined, QStringLiteral(".~.~.~"));
}

void TestTextBoxMarks::marksCanBeTurnedOff() {
    ShownBox shown;
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("abcé"));
    box.SetMarks(1, count::Unit::Bytes);
    QVERIFY(box.LimitMarkStart().has_value());
    box.EnableMarks(false);
    QCOMPARE(box.LimitMarkStart(), std::nullopt);
    QCOMPARE(Unheld(box), Ranges{});
    QVERIFY(!box.SelectNextUnheld());
    box.EnableMarks(true);
    QCOMPARE(box.LimitMarkStart(), std::optional<int>(1));
    QCOMPARE(Unheld(box), (Ranges{{3, 4}}));
}

// The standard items with the move to the next character the code page
// cannot hold; Paste enabled from, and pasting, the program's clipboard.
void TestTextBoxMarks::contextMenu() {
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    box.SetText(QStringLiteral("xéy"));
    box.moveCursor(QTextCursor::End);
    const auto open = [&box]() -> QMenu* {
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, box.viewport()->mapToGlobal(at));
        QApplication::sendEvent(box.viewport(), &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    const auto action = [](QMenu* menu, const QString& name) {
        return menu->findChild<QAction*>(name);
    };

    forms::Clipboard::SetText(QString());
    box.SetMarks(std::nullopt, count::Unit::Characters);
    QMenu* menu = open();
    QVERIFY(menu != nullptr);
    QStringList names;
    for (const QAction* item : menu->actions()) {
        names.append(item->objectName());
    }
    for (const char* name : {"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste",
                             "edit-delete", "select-all", "next-unheld"}) {
        QVERIFY2(names.contains(QLatin1String(name)), name);
    }
    QVERIFY(!action(menu, "edit-paste")->isEnabled());
    QVERIFY(!action(menu, "next-unheld")->isEnabled());
    QVERIFY(
        action(menu, "next-unheld")->text().startsWith(QStringLiteral("次の変換できない文字へ")));
    menu->close();

    box.SetMarks(std::nullopt, count::Unit::Bytes);
    menu = open();
    QVERIFY(menu != nullptr);
    QVERIFY(action(menu, "next-unheld")->isEnabled());
    action(menu, "next-unheld")->trigger();
    menu->close();
    QCOMPARE(Selection(box), qMakePair(1, 2));

    forms::Clipboard::SetText(QStringLiteral("p\r\nq"));
    menu = open();
    QVERIFY(menu != nullptr);
    QVERIFY(action(menu, "edit-paste")->isEnabled());
    action(menu, "edit-paste")->trigger();
    menu->close();
    QCOMPARE(box.Text(), QStringLiteral("xp\r\nqy"));
}

void TestTextBoxMarks::longLineDrawsAsLaidOutAfresh_data() {
    QTest::addColumn<std::function<void(forms::TextBox&)>>("edit");

    QTest::newRow("as set") << std::function<void(forms::TextBox&)>([](forms::TextBox&) {});
    QTest::newRow("typed in") << std::function<void(forms::TextBox&)>([](forms::TextBox& box) {
        Select(box, 5990, 5990);
        box.SetSelText(QStringLiteral("あｱ漢"));
    });
    QTest::newRow("typed in, undone")
        << std::function<void(forms::TextBox&)>([](forms::TextBox& box) {
               Select(box, 5990, 5990);
               box.SetSelText(QStringLiteral("あｱ漢"));
               box.undo();
           });
    QTest::newRow("removed before")
        << std::function<void(forms::TextBox&)>([](forms::TextBox& box) {
               Select(box, 10, 500);
               box.SetSelText(QString());
           });
    QTest::newRow("broken in two") << std::function<void(forms::TextBox&)>([](forms::TextBox& box) {
        Select(box, 5000, 5000);
        box.SetSelText(QStringLiteral("\n"));
    });
    QTest::newRow("joined with the next")
        << std::function<void(forms::TextBox&)>([](forms::TextBox& box) {
               Select(box, 12000, 12001);
               box.SetSelText(QString());
           });
    QTest::newRow("set between short lines") << std::function<void(forms::TextBox&)>(
        [](forms::TextBox& box) { box.SetText(QStringLiteral("短い行\n") + box.Text()); });
    QTest::newRow("a larger font") << std::function<void(forms::TextBox&)>([](forms::TextBox& box) {
        QFont larger = box.font();
        larger.setPixelSize(21);
        box.setFont(larger);
    });
}

// A long line keeps its glyphs once laid out or drawn, where Qt would shape
// it again to paint it and to place the caret; after an edit, an undo or a
// new font it draws, marks and caret included, as a box that laid it out
// afresh. An ordinary line keeps none, so a text of short lines takes no
// more memory.
void TestTextBoxMarks::longLineDrawsAsLaidOutAfresh() {
    QFETCH(std::function<void(forms::TextBox&)>, edit);

    QString line;
    while (line.size() < 12000) {
        line += QStringLiteral("吾輩は猫である。名前はまだ無い。iPhoneとMacBook、第３回。");
    }
    line.truncate(12000);
    line[6000] = u'é';
    const QString text = line + QStringLiteral("\n短い行");
    const auto prepare = [](forms::TextBox& box) {
        box.setCursorWidth(0); // the caret's blink is not what is compared
        box.SetMarks(9000, count::Unit::Bytes);
    };
    ShownBox shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.Window()));
    forms::TextBox& box = shown.Box();
    prepare(box);
    box.SetText(text);
    QVERIFY(box.document()->firstBlock().layout()->cacheEnabled());

    edit(box);
    // In view: the é, and the text past the limit around it.
    const auto at = static_cast<int>(box.document()->toRawText().indexOf(u'é'));
    Select(box, at, at);
    box.ensureCursorVisible();
    QCOMPARE(Unheld(box), (Ranges{{at, at + 1}}));

    ShownBox fresh;
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.Window()));
    fresh.Box().setFont(box.font());
    prepare(fresh.Box());
    fresh.Box().SetText(box.Text());
    Select(fresh.Box(), at, at);
    fresh.Box().ensureCursorVisible();
    fresh.Box().horizontalScrollBar()->setValue(box.horizontalScrollBar()->value());
    fresh.Box().verticalScrollBar()->setValue(box.verticalScrollBar()->value());

    QCOMPARE(box.cursorRect(), fresh.Box().cursorRect());
    QCOMPARE(Unheld(box), Unheld(fresh.Box()));
    QCOMPARE(box.LimitMarkStart(), fresh.Box().LimitMarkStart());
    const QImage drawn = box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage afresh =
        fresh.Box().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), afresh.size());
    QVERIFY(drawn == afresh);
    // Long lines keep their glyphs, and the caret's and those next to it;
    // the others let them go.
    const int caret = box.textCursor().blockNumber();
    for (QTextBlock block = box.document()->firstBlock(); block.isValid(); block = block.next()) {
        QVERIFY2(block.layout()->cacheEnabled() ==
                     (block.length() > 4096 || std::abs(block.blockNumber() - caret) <= 1),
                 qPrintable(QStringLiteral("line %1").arg(block.blockNumber())));
    }
}

QTEST_MAIN(TestTextBoxMarks)
#include "test_textbox_marks.moc"
