#pragma once

// A label whose caption may hold several lines, broken by CR LF and wrapped
// within the label's width, and whose colour is set as a colour word.

#include <QColor>
#include <QFontMetrics>
#include <QFrame>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace forms {

class Label : public QFrame {
    Q_OBJECT

public:
    explicit Label(QWidget* parent);

    const QString& Caption() const { return caption_; }
    // CR LF (or a lone LF or CR) starts a new line; a line wider than the
    // label wraps as LayOutCaption says.
    void SetCaption(const QString& caption);

    // The lines the label paints now, for its present width and font.
    const QStringList& Lines() const;

    // The width, frame included, that shows every line of the caption
    // unwrapped in the label's font.
    int NaturalWidth() const;

    // Colour word: red in the low byte, then green, then blue (0xFF is red).
    std::uint32_t ForeColor() const { return foreColor_; }
    void SetForeColor(std::uint32_t color);
    // The colour the caption is drawn in: ReadableColor of the colour word
    // on the label's palette.
    QColor DrawnColor() const;

    // The control the label is the caption of: assistive technology names
    // the control after the caption and relates the two. Null for none.
    void SetBuddy(QWidget* buddy);
    QWidget* Buddy() const { return buddy_; }

    // A thin single-line border around the label.
    void SetBorder(bool border);

    // Lines start at the left edge, or end at the right one (a column of
    // figures). Qt::AlignLeft or Qt::AlignRight.
    void SetAlignment(Qt::Alignment alignment);

    // A label with a caption, or without a border, is never lower than one
    // line of its font, so its text is never cut; a bordered label without
    // a caption may be a thin rule.

    // The distance between line tops the label uses for its caption now.
    int LinePitch() const;

    // Tells a screen reader `text` about the label at once, as a
    // notification it speaks wherever the keyboard focus is; the focus stays
    // where it is. (A change of the caption alone reaches a reader only when
    // it reads the label.)
    void Announce(const QString& text);

signals:
    // After SetCaption has changed the caption.
    void CaptionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A line of the caption shaped in the label's font: its glyphs, drawn as
    // they are, and its width, what QFontMetrics::horizontalAdvance gives.
    struct Shaped {
        std::unique_ptr<QTextLayout> layout; // null for an empty line
        int advance = 0;
    };

    void UpdateMinimumHeight();
    // A line shaped once and kept while it is shown: a line that changes is
    // shaped once, for its width and its drawing alike, and most lines of a
    // caption stay as they were when it changes.
    const Shaped& Shape(const QString& line) const;
    int Advance(const QString& line) const { return Shape(line).advance; }
    // Lets go of the lines no longer shown.
    void DropUnshownLines();
    // Lets go of every shaped line, when the font or the direction changes.
    void DropShapedLines();
    // Where a line's glyphs go, the font's whole height about its baseline.
    QRect LineBox(int index, int pitch) const;
    // The part of a line's `box` that changes when its text `before` is
    // drawn as `after` instead.
    QRect ChangedSpan(const QString& before, const QString& after, const QRect& box) const;

    // Where a line of `advance` pixels starts.
    int LineLeft(int advance) const;

    QString caption_;
    std::uint32_t foreColor_ = 0;
    bool alignRight_ = false;
    // Laid out for the text width in laidOutWidth_; -1 when out of date.
    mutable QStringList lines_;
    mutable int laidOutWidth_ = -1;
    mutable std::unordered_map<QString, Shaped> shaped_;
    // The device pixel ratio the lines were shaped at.
    mutable qreal shapedRatio_ = 0;
    QObject* announcement_ = nullptr;
    QPointer<QWidget> buddy_;
};

// The name a caption gives the control it labels: the caption without the
// spaces (half- or full-width) around it and without a closing colon, so
// "　最大文字数：" names a box 最大文字数.
QString NameFromCaption(const QString& caption);

// The lines a caption shows in a label whose text area is `width` pixels
// wide. CR LF (or a lone LF or CR) ends a line. A line wider than the label
// breaks at its last space that fits, the spaces there vanishing; with no
// such space, after the last character that fits, a surrogate pair staying
// whole. Every line keeps at least one character, and a width of 0 or less
// wraps nothing. Lines that fit come back as they are.
QStringList LayOutCaption(const QString& caption, int width, const QFontMetrics& metrics);

// A colour word to a QColor.
QColor ColorFromWord(std::uint32_t color);

// The contrast ratio of two colours, from 1 (the same lightness) to 21
// (black on white), as the Web Content Accessibility Guidelines define it.
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast text should have against its background.
inline constexpr double kReadableContrast = 4.5;

// The colour to draw text of the colour word `color` in on a window of
// `palette`. Where the window is light (black on it reaches
// kReadableContrast) that is the colour word itself, whatever its contrast.
// On a darker window, black becomes the palette's window text colour (or
// white, should that be no more readable), and any other colour is mixed
// with white just enough to reach kReadableContrast, so red stays red.
QColor ReadableColor(std::uint32_t color, const QPalette& palette);

} // namespace forms
