// Labels: colour words and their contrast on light and dark windows, line
// layout and wrapping.

#include "paint_recorder.h"
#include "platform/forms/label.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// The font the status window's labels use, at its size on a 96 dpi screen.
// Whether what the screen shows of a label at the top left of its window is
// what painting the label afresh gives.
bool ShowsAFreshPaint(QWidget& window, forms::Label& label) {
    const QImage onScreen = window.screen()
                                ->grabWindow(window.winId(), 0, 0, label.width(), label.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    return onScreen == label.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QFont GothicFont() {
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(12);
    return font;
}

// A label showing a large solid block in the colour word, on `palette`, as
// it draws itself.
QImage DrawBlock(std::uint32_t word, const QPalette& palette) {
    QWidget parent;
    parent.setPalette(palette);
    forms::Label label(&parent);
    label.setGeometry(0, 0, 60, 40);
    QFont font = label.font();
    font.setPixelSize(30);
    label.setFont(font);
    label.SetForeColor(word);
    label.SetCaption(QStringLiteral("■"));
    return label.grab().toImage();
}

// What the label shows, as drawing each of its lines with QPainter::drawText
// on its background gives, at `scale` device pixels to the pixel: each line's
// baseline the font's rounded ascent below its top (centred in the em when
// the lines are closed up), right-aligned lines ending at the right edge of
// the text area by the line's QFontMetrics::horizontalAdvance.
QImage DrawnWithDrawText(const QImage& background, const forms::Label& label, bool right) {
    QImage image = background;
    QPainter painter(&image);
    painter.setFont(label.font());
    painter.setPen(label.DrawnColor());
    const QFontMetrics metrics(label.font());
    const QRect area = label.contentsRect();
    const int pitch = label.LinePitch();
    const int baseline = metrics.ascent() - (metrics.lineSpacing() - pitch) / 2;
    for (int i = 0; i < label.Lines().size(); ++i) {
        const QString& line = label.Lines()[i];
        const int left =
            right ? area.left() + area.width() - metrics.horizontalAdvance(line) : area.left();
        painter.drawText(QPoint(left, area.top() + i * pitch + baseline), line);
    }
    return image;
}

QImage Rendered(forms::Label& label, qreal scale) {
    QImage image((QSizeF(label.size()) * scale).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    label.render(&image);
    return image;
}

} // namespace

class TestLabel : public QObject {
    Q_OBJECT

private slots:
    void labelColourWord_data();
    void labelColourWord();
    void labelReadableOnItsWindow_data();
    void labelReadableOnItsWindow();
    void labelFitsItsLines();
    void changedLinesAreAllThatIsPainted_data();
    void changedLinesAreAllThatIsPainted();
    void rightAlignedFigures_data();
    void rightAlignedFigures();
    void drawsWhatDrawTextDraws_data();
    void drawsWhatDrawTextDraws();
    void labelLayOut_data();
    void labelLayOut();
    void labelWrapsWithinItsWidth();
    void readsAsStaticText();
};

void TestLabel::labelColourWord_data() {
    QTest::addColumn<uint>("word");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 0x000000u << QColor(0, 0, 0);
    QTest::newRow("red is the low byte") << 0x0000FFu << QColor(255, 0, 0);
    QTest::newRow("blue is the high byte") << 0xFF0000u << QColor(0, 0, 255);
    QTest::newRow("green") << 0x00FF00u << QColor(0, 255, 0);
}

void TestLabel::labelColourWord() {
    QFETCH(uint, word);
    QFETCH(QColor, colour);
    QCOMPARE(forms::ColorFromWord(word), colour);

    // The colour shows on screen in the label's own pixels.
    const QImage image = DrawBlock(word, QPalette());
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x) {
            found = QColor(image.pixel(x, y)) == colour;
        }
    }
    QVERIFY2(found, "no pixel in the label's colour");
}

void TestLabel::labelReadableOnItsWindow_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("windowText");
    QTest::addColumn<uint>("word");
    // Where the window is light the colour word is drawn as it is;
    // otherwise the drawn colour reaches 4.5:1 against the window.
    QTest::addColumn<bool>("exact");

    const QColor standard = QPalette().color(QPalette::Window);
    const QColor darker(0x22, 0x20, 0x20); // qt6ct's "darker" scheme
    for (const auto& [name, word] : {std::pair{"black", 0x000000u}, std::pair{"red", 0x0000FFu}}) {
        QTest::addRow("%s on the default palette", name)
            << standard << QColor(Qt::black) << word << true;
        // Black just readable: the colour word even where red is not.
        QTest::addRow("%s on a light grey window", name)
            << QColor(0x77, 0x77, 0x77) << QColor(Qt::black) << word << true;
        QTest::addRow("%s on a dark window", name) << darker << QColor(Qt::white) << word << false;
        QTest::addRow("%s on a dark window with dim text", name)
            << darker << QColor(0x55, 0x55, 0x55) << word << false;
        QTest::addRow("%s where black just fails", name)
            << QColor(0x70, 0x70, 0x70) << QColor(Qt::black) << word << false;
        QTest::addRow("%s on a dark blue window", name)
            << QColor(0x10, 0x20, 0x60) << QColor(0xE0, 0xE0, 0xE0) << word << false;
    }
}

void TestLabel::labelReadableOnItsWindow() {
    QFETCH(QColor, window);
    QFETCH(QColor, windowText);
    QFETCH(uint, word);
    QFETCH(bool, exact);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, windowText);
    const QImage image = DrawBlock(word, palette);

    // The drawn pixel that stands out most from the window.
    QColor drawn = window;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel(image.pixel(x, y));
            if (forms::ContrastRatio(pixel, window) > forms::ContrastRatio(drawn, window)) {
                drawn = pixel;
            }
        }
    }
    if (exact) {
        QCOMPARE(drawn, forms::ColorFromWord(word));
        return;
    }
    const double contrast = forms::ContrastRatio(drawn, window);
    QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1")
                                             .arg(drawn.name(), window.name())
                                             .arg(contrast, 0, 'f', 2)));
    if (word == 0) {
        // The palette's text colour where it is readable, else white.
        const bool textReads = forms::ContrastRatio(windowText, window) >= 4.5;
        QCOMPARE(drawn, textReads ? windowText : QColor(Qt::white));
    } else {
        // Still red: its hue kept, only lighter (on a mid grey only a pale
        // red is readable).
        QCOMPARE(drawn.hue(), 0);
        QVERIFY2(drawn.saturation() > 0, qPrintable(drawn.name()));
    }
}

void TestLabel::labelFitsItsLines() {
    // Eight lines in a label only just tall enough for them at the font's
    // em: they are closed up rather than cut off.
    QWidget parent;
    forms::Label label(&parent);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(12);
    label.setFont(font);
    label.SetCaption(QStringLiteral("1\r\n2\r\n\r\n4\r\n5\r\n\r\n7\r\n8\r\n"));
    label.setGeometry(0, 0, 100, 8 * 12);
    QVERIFY(label.LinePitch() * 8 <= label.height());
    QVERIFY(label.LinePitch() >= 12);

    label.setGeometry(0, 0, 100, 200);
    QCOMPARE(label.LinePitch(), label.fontMetrics().lineSpacing());
}

void TestLabel::changedLinesAreAllThatIsPainted_data() {
    QTest::addColumn<QString>("caption");
    // Which lines the new caption changes, and whether all is painted.
    QTest::addColumn<QList<int>>("changed");
    QTest::addColumn<bool>("whole");

    QTest::newRow("one line") << QStringLiteral("文字数　10\r\n残り　 64\r\n選択　 0\r\n")
                              << QList<int>{0} << false;
    QTest::newRow("two lines") << QStringLiteral("文字数　10\r\n残り　 63\r\n選択　 0\r\n")
                               << QList<int>{0, 1} << false;
    QTest::newRow("a line more") << QStringLiteral("文字数　 9\r\n残り　 64\r\n選択　 0\r\nx\r\n")
                                 << QList<int>{} << true;
    QTest::newRow("one line instead of three")
        << QStringLiteral("最大文字数が正しくありません。") << QList<int>{} << true;
}

// A new caption paints the lines that changed, when the others stay where
// they were, and what is drawn is what drawing all of it gives.
void TestLabel::changedLinesAreAllThatIsPainted() {
    QFETCH(QString, caption);
    QFETCH(QList<int>, changed);
    QFETCH(bool, whole);

    QWidget window;
    window.resize(200, 120);
    forms::Label label(&window);
    label.setFont(GothicFont());
    label.setGeometry(0, 0, 200, 120);
    label.SetCaption(QStringLiteral("文字数　 9\r\n残り　 64\r\n選択　 0\r\n"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCoreApplication::processEvents();
    PaintRecorder recorder(&label);
    label.SetCaption(caption);
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QCoreApplication::processEvents();

    if (whole) {
        QCOMPARE(recorder.painted.boundingRect(), label.rect());
    } else {
        // The changed lines' last characters are painted again; what the
        // lines keep at their start is not, nor anything of the others.
        const int pitch = label.LinePitch();
        const QRect area = label.contentsRect();
        for (int line = 0; line < 3; ++line) {
            const int middle = area.top() + line * pitch + pitch / 2;
            const int end =
                area.left() + label.fontMetrics().horizontalAdvance(label.Lines()[line]);
            QCOMPARE(recorder.painted.contains(QPoint(end - 2, middle)), changed.contains(line));
            QVERIFY(!recorder.painted.contains(QPoint(area.left() + 2, middle)));
        }
    }
    QVERIFY(ShowsAFreshPaint(window, label));
}

void TestLabel::rightAlignedFigures_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Whether the first character of the new figure is painted again.
    QTest::addColumn<bool>("firstPainted");

    QTest::newRow("the last digit changes") << "12345"
                                            << "12346" << false;
    QTest::newRow("a digit more moves the whole figure") << "9999"
                                                         << "10000" << true;
    QTest::newRow("a digit less") << "10000"
                                  << "9999" << true;
    QTest::newRow("every digit changes") << "1999"
                                         << "2000" << true;
}

// A column of figures ends at the label's right edge; a new figure paints
// the digits that changed, and the screen shows what drawing it all gives.
void TestLabel::rightAlignedFigures() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, firstPainted);

    QWidget window;
    window.resize(200, 40);
    forms::Label label(&window);
    label.setFont(GothicFont());
    label.setGeometry(0, 0, 200, 40);
    label.SetAlignment(Qt::AlignRight);
    label.SetCaption(before);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    PaintRecorder recorder(&label);
    label.SetCaption(after);
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QCoreApplication::processEvents();

    const QRect area = label.contentsRect();
    const int middle = area.top() + label.LinePitch() / 2;
    const int width = label.fontMetrics().horizontalAdvance(after);
    const int first = area.right() + 1 - width + 2;
    QVERIFY(recorder.painted.contains(QPoint(area.right() - 2, middle)));
    QCOMPARE(recorder.painted.contains(QPoint(first, middle)), firstPainted);
    QVERIFY(!recorder.painted.contains(QPoint(area.left() + 2, middle)));

    const QImage fresh = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ShowsAFreshPaint(window, label));
    // The figure's ink ends at the right edge, none is left of where it starts.
    const QColor background = fresh.pixelColor(0, 0);
    int leftmost = fresh.width();
    int rightmost = -1;
    for (int y = 0; y < fresh.height(); ++y) {
        for (int x = 0; x < fresh.width(); ++x) {
            if (fresh.pixelColor(x, y) != background) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    QVERIFY2(rightmost >= area.right() - 3, qPrintable(QString::number(rightmost)));
    QVERIFY2(leftmost >= area.right() + 1 - width - 1, qPrintable(QString::number(leftmost)));
}

void TestLabel::drawsWhatDrawTextDraws_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("border");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("scale");

    struct Case {
        const char* name;
        QString caption;
        int pixelSize;
        bool right;
        bool border;
        bool dark;
        int height;
    };
    // At 13 pixels half-width characters advance by half a pixel, so a line
    // may end between pixels.
    const Case cases[] = {
        {"Japanese", QStringLiteral("現在の文字数：    123 文字"), 12, false, false, false, 40},
        {"ASCII ending in spaces", QStringLiteral("abc 123  "), 13, false, false, false, 40},
        {"mixed, right-aligned in a border", QStringLiteral("残り -1 文字"), 13, true, true, false,
         40},
        {"ASCII right-aligned at a half pixel", QStringLiteral("12345"), 13, true, false, false,
         40},
        {"a surrogate pair between full-width spaces", QStringLiteral("　𠮷野家　"), 12, false,
         false, false, 40},
        {"red on a dark window", QStringLiteral("選択文字数：     10 文字"), 12, false, false, true,
         40},
        {"lines closed up", QStringLiteral("1行目\r\n二行目 b\r\n\r\n4 行目\r\n"), 13, true, false,
         false, 4 * 13},
    };
    for (const Case& c : cases) {
        for (const qreal scale : {1.0, 2.0}) {
            QTest::addRow("%s at scale %g", c.name, scale)
                << c.caption << c.pixelSize << c.right << c.border << c.dark << c.height << scale;
        }
    }
}

// The label draws the glyphs it keeps for each line exactly where and as
// QPainter::drawText draws the line, and each line is as wide as
// QFontMetrics::horizontalAdvance says, also after the caption and the
// font have changed.
void TestLabel::drawsWhatDrawTextDraws() {
    QFETCH(QString, caption);
    QFETCH(int, pixelSize);
    QFETCH(bool, right);
    QFETCH(bool, border);
    QFETCH(bool, dark);
    QFETCH(int, height);
    QFETCH(qreal, scale);

    QWidget parent;
    if (dark) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
        palette.setColor(QPalette::WindowText, Qt::white);
        parent.setPalette(palette);
    }
    forms::Label label(&parent);
    label.setGeometry(0, 0, 220, height);
    label.SetBorder(border);
    label.SetAlignment(right ? Qt::AlignRight : Qt::AlignLeft);
    label.SetForeColor(dark ? 0x0000FFu : 0u);
    const QImage background = Rendered(label, scale);

    // Drawn first with another caption, then in another font.
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(20);
    label.setFont(font);
    label.SetCaption(QStringLiteral("残り 1"));
    Rendered(label, scale);
    label.SetCaption(caption);
    Rendered(label, scale);
    font.setPixelSize(pixelSize);
    label.setFont(font);

    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : label.Lines()) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QMargins margins = label.contentsMargins();
    QCOMPARE(label.NaturalWidth(), widest + margins.left() + margins.right());

    const QImage drawn = Rendered(label, scale);
    QVERIFY(drawn != background);
    QCOMPARE(drawn, DrawnWithDrawText(background, label, right));
    // Drawn again from the glyphs kept, the same.
    QCOMPARE(Rendered(label, scale), drawn);
}

void TestLabel::labelLayOut_data() {
    QTest::addColumn<QString>("caption");
    // The label is exactly as wide as this text.
    QTest::addColumn<QString>("fitting");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("lines that fit stay as they are") << "ab cd\r\n\r\nef"
                                                     << "ab cd" << QStringList{"ab cd", "", "ef"};
    QTest::newRow("at the last space that fits") << "ab cd ef"
                                                 << "ab cd e" << QStringList{"ab cd", "ef"};
    QTest::newRow("a space just past the edge") << "abc def"
                                                << "abc" << QStringList{"abc", "def"};
    QTest::newRow("spaces at the break vanish") << "ab   cd"
                                                << "ab " << QStringList{"ab", "cd"};
    QTest::newRow("a long word between characters") << "abcdefgh"
                                                    << "abc" << QStringList{"abc", "def", "gh"};
    QTest::newRow("leading spaces are no break") << "  abcd"
                                                 << "  ab" << QStringList{"  ab", "cd"};
    QTest::newRow("Japanese between any characters")
        << QStringLiteral("最大文字数が") << QStringLiteral("最大文字")
        << QStringList{QStringLiteral("最大文字"), QStringLiteral("数が")};
    QTest::newRow("each line of several") << "ab cd\r\nef gh\r\n"
                                          << "ab" << QStringList{"ab", "cd", "ef", "gh"};
    QTest::newRow("a surrogate pair stays whole")
        << QStringLiteral("𠮷𠮷𠮷") << QStringLiteral("𠮷")
        << QStringList{QStringLiteral("𠮷"), QStringLiteral("𠮷"), QStringLiteral("𠮷")};
    QTest::newRow("a character wider than the label")
        << QStringLiteral("あい") << "a" << QStringList{QStringLiteral("あ"), QStringLiteral("い")};
}

void TestLabel::labelLayOut() {
    QFETCH(QString, caption);
    QFETCH(QString, fitting);
    QFETCH(QStringList, lines);

    const QFontMetrics metrics(GothicFont());
    QCOMPARE(forms::LayOutCaption(caption, metrics.horizontalAdvance(fitting), metrics), lines);
}

void TestLabel::labelWrapsWithinItsWidth() {
    // The report label's size in the status window: 2550 x 1560 twips.
    QWidget parent;
    forms::Label label(&parent);
    label.setFont(GothicFont());
    label.setGeometry(0, 0, 170, 104);

    const QString message = QStringLiteral("最大文字数が数値として認識できません");
    label.SetCaption(message);
    QCOMPARE(label.Lines().size(), 2);
    QCOMPARE(label.Lines().join(QString()), message);
    for (const QString& line : label.Lines()) {
        QVERIFY2(label.fontMetrics().horizontalAdvance(line) <= label.contentsRect().width(),
                 qPrintable(line));
    }
    QVERIFY(label.LinePitch() * 2 <= label.height());

    // Wider, it fits on one line again.
    label.setGeometry(0, 0, 400, 104);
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
    label.SetCaption(report.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    QCOMPARE(label.Lines(), report);
    QVERIFY(label.LinePitch() * 8 <= label.height());
}

void TestLabel::readsAsStaticText() {
    QWidget parent;
    forms::Label label(&parent);
    label.SetCaption(QStringLiteral("　最大文字数："));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("　最大文字数："));
    QVERIFY(!accessible->state().focusable);

    // The text, as a screen reader reads it line by line, follows the caption.
    const QString report =
        QStringLiteral("現在の文字数：      3 文字\r\n　文字数比較：   -253 文字\r\n");
    label.SetCaption(report);
    QCOMPARE(accessible->text(QAccessible::Name), report);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), report.size());
    QCOMPARE(text->text(0, text->characterCount()), report);
    QCOMPARE(text->text(0, 7), QStringLiteral("現在の文字数："));
    QVERIFY(accessible->state().multiLine);
    // One run of attributes over the whole caption, which a reader speaks
    // whole.
    int runStart = -3;
    int runEnd = -3;
    text->attributes(7, &runStart, &runEnd);
    QCOMPARE(runStart, 0);
    QCOMPARE(runEnd, report.size());

    label.SetForeColor(0x0000FF);
    QCOMPARE(accessible->foregroundColor(), QColor(255, 0, 0));
}

QTEST_MAIN(TestLabel)
#include "test_label.moc"
