#include "platform/forms/label.h"

#include "platform/forms/accessible.h"

#include <QAccessible>
#include <QEvent>
#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace forms {
namespace {

QStringList SplitLines(const QString& caption) {
    QString text = caption;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A caption ending with a line break has no further line.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The end of the character that starts at `pos`: one unit, or two for a
// surrogate pair.
qsizetype NextCharacter(const QString& line, qsizetype pos) {
    if (line.at(pos).isHighSurrogate() && pos + 1 < line.size() &&
        line.at(pos + 1).isLowSurrogate()) {
        return pos + 2;
    }
    return pos + 1;
}

// Appends `line` to `lines`, broken into pieces no wider than `width`
// wherever a piece of one character or more fits; `advance` is the width of
// a whole line.
template <class Advance>
void WrapLine(QString line, int width, const QFontMetrics& metrics, const Advance& advance,
              QStringList& lines) {
    while (advance(line) > width) {
        // The longest prefix that fits, and the last space whose text before
        // it fits: the space itself may hang past the edge, as it is dropped.
        qsizetype fits = 0;
        qsizetype space = -1;
        bool printedBefore = false;
        for (qsizetype pos = 0; pos < line.size();) {
            if (line.at(pos) == u' ') {
                if (printedBefore) {
                    space = pos;
                }
            } else {
                printedBefore = true;
            }
            const qsizetype next = NextCharacter(line, pos);
            if (metrics.horizontalAdvance(line.left(next)) > width) {
                break;
            }
            fits = next;
            pos = next;
        }
        qsizetype rest = 0;
        if (space > 0) {
            qsizetype end = space;
            while (end > 0 && line.at(end - 1) == u' ') {
                --end;
            }
            lines.append(line.left(end));
            rest = space;
            while (rest < line.size() && line.at(rest) == u' ') {
                ++rest;
            }
        } else {
            // A character wider than the whole label still gets a line.
            rest = fits > 0 ? fits : NextCharacter(line, 0);
            lines.append(line.left(rest));
        }
        line.remove(0, rest);
        if (line.isEmpty()) {
            return;
        }
    }
    lines.append(line);
}

} // namespace

namespace {

template <class Advance>
QStringList LayOut(const QString& caption, int width, const QFontMetrics& metrics,
                   const Advance& advance) {
    const QStringList lines = SplitLines(caption);
    if (width <= 0) {
        return lines;
    }
    QStringList laidOut;
    laidOut.reserve(lines.size());
    for (const QString& line : lines) {
        WrapLine(line, width, metrics, advance, laidOut);
    }
    return laidOut;
}

} // namespace

QStringList LayOutCaption(const QString& caption, int width, const QFontMetrics& metrics) {
    return LayOut(caption, width, metrics,
                  [&metrics](const QString& line) { return metrics.horizontalAdvance(line); });
}

QColor ColorFromWord(std::uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

namespace {

// The relative luminance of an sRGB colour, 0 for black to 1 for white.
double Luminance(const QColor& color) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

// `color` moved towards white by `step` 255ths of the way.
QColor Lightened(const QColor& color, int step) {
    const auto mix = [step](int channel) { return channel + ((255 - channel) * step + 127) / 255; };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableColor(std::uint32_t color, const QPalette& palette) {
    const QColor wanted = ColorFromWord(color);
    const QColor window = palette.color(QPalette::Window);
    if (ContrastRatio(Qt::black, window) >= kReadableContrast) {
        return wanted;
    }
    if (color == 0) {
        const QColor text = palette.color(QPalette::WindowText);
        return ContrastRatio(text, window) >= kReadableContrast ? text : QColor(Qt::white);
    }
    // Black being unreadable, white reaches the contrast, so some step does.
    int low = 0;
    int high = 255;
    while (low < high) {
        const int step = (low + high) / 2;
        if (ContrastRatio(Lightened(wanted, step), window) >= kReadableContrast) {
            high = step;
        } else {
            low = step + 1;
        }
    }
    return Lightened(wanted, low);
}

Label::Label(QWidget* parent) : QFrame(parent) {
    InstallAccessibleInterfaces();
    setFocusPolicy(Qt::NoFocus);
    UpdateMinimumHeight();
}

void Label::SetCaption(const QString& caption) {
    if (caption == caption_) {
        return;
    }
    // Of a caption laid out before, only the lines that change are painted
    // again, as long as the others stay where they were.
    const int width = contentsRect().width();
    const bool laidOut = laidOutWidth_ == width && isVisible();
    const QStringList before = laidOut ? lines_ : QStringList();
    const int pitchBefore = laidOut ? LinePitch() : 0;
    caption_ = caption;
    laidOutWidth_ = -1;
    UpdateMinimumHeight();
    const QStringList& after = Lines();
    if (laidOut && after.size() == before.size() && LinePitch() == pitchBefore) {
        QRegion changed;
        for (qsizetype i = 0; i < after.size(); ++i) {
            if (after[i] != before[i]) {
                changed +=
                    ChangedSpan(before[i], after[i], LineBox(static_cast<int>(i), pitchBefore));
            }
        }
        update(changed);
    } else {
        update();
    }
    DropUnshownLines();
    // As a QLabel does: a screen reader that shows the label learns its new
    // text; the focus stays where it is.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    emit CaptionChanged();
}

void Label::Announce(const QString& text) {
    if (announcement_ == nullptr) {
        announcement_ = CreateAnnouncement(this);
    }
    ShowAnnouncement(announcement_, text);
}

int Label::NaturalWidth() const {
    int widest = 0;
    for (const QString& line : SplitLines(caption_)) {
        widest = std::max(widest, Advance(line));
    }
    const QMargins margins = contentsMargins();
    return widest + margins.left() + margins.right();
}

const QStringList& Label::Lines() const {
    // Checked on use rather than on resize events, which a hidden widget
    // receives only when it is shown.
    const int width = contentsRect().width();
    if (width != laidOutWidth_) {
        const QFontMetrics metrics = fontMetrics();
        lines_ =
            LayOut(caption_, width, metrics, [this](const QString& line) { return Advance(line); });
        laidOutWidth_ = width;
    }
    return lines_;
}

const Label::Shaped& Label::Shape(const QString& line) const {
    if (const auto found = shaped_.find(line); found != shaped_.end()) {
        return found->second;
    }
    if (shaped_.empty()) {
        shapedRatio_ = devicePixelRatioF();
    }
    Shaped& shaped = shaped_[line];
    if (line.isEmpty()) {
        return shaped;
    }
    // Laid out as QPainter::drawText lays out a string: one line, in the
    // label's font for the label's own device and in its direction, starting
    // at its left edge.
    shaped.layout = std::make_unique<QTextLayout>(
        line, font(), const_cast<QPaintDevice*>(static_cast<const QPaintDevice*>(this)));
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(layoutDirection());
    shaped.layout->setTextOption(option);
    // The glyphs stay after the layout, to be drawn as they are.
    shaped.layout->setCacheEnabled(true);
    shaped.layout->beginLayout();
    QTextLine text = shaped.layout->createLine();
    text.setLineWidth(QWIDGETSIZE_MAX);
    shaped.layout->endLayout();
    // The advance of the glyphs, spaces at either end included, rounded as
    // QFontMetrics::horizontalAdvance rounds it.
    shaped.advance = qRound(text.horizontalAdvance());
    return shaped;
}

void Label::DropUnshownLines() {
    for (auto it = shaped_.begin(); it != shaped_.end();) {
        if (lines_.contains(it->first)) {
            ++it;
        } else {
            it = shaped_.erase(it);
        }
    }
}

void Label::DropShapedLines() {
    shaped_.clear();
    laidOutWidth_ = -1;
}

QRect Label::ChangedSpan(const QString& before, const QString& after, const QRect& box) const {
    // A figure that changes changes its last digits: what the two lines
    // share at their start stays as it is drawn, but for the character
    // before the first that differs, which the next may be shaped with.
    qsizetype same = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (same < shorter && before.at(same) == after.at(same)) {
        ++same;
    }
    same = std::max<qsizetype>(0, same - 1);
    if (same > 0 && after.at(same).isLowSurrogate()) {
        --same;
    }
    const QFontMetrics metrics = fontMetrics();
    // Glyphs may reach past their advance either side.
    const int overhang = std::max({0, -metrics.minLeftBearing(), -metrics.minRightBearing()}) + 1;
    const int widthBefore = Advance(before);
    const Shaped& shapedAfter = Shape(after);
    const int widthAfter = shapedAfter.advance;
    // A right-aligned line that changes its width moves whole.
    const int left = LineLeft(widthAfter);
    const int from =
        same == 0 || (alignRight_ && widthBefore != widthAfter)
            ? std::min(LineLeft(widthBefore), left) - overhang
            : left + qRound(shapedAfter.layout->lineAt(0).cursorToX(static_cast<int>(same))) -
                  overhang;
    const int to = std::max(LineLeft(widthBefore) + widthBefore, left + widthAfter) + overhang;
    return box.intersected(QRect(QPoint(from, box.top()), QPoint(to, box.bottom())));
}

int Label::LineLeft(int advance) const {
    const QRect area = contentsRect();
    return alignRight_ ? area.left() + area.width() - advance : area.left();
}

void Label::SetAlignment(Qt::Alignment alignment) {
    const bool right = (alignment & Qt::AlignRight) != 0;
    if (right != alignRight_) {
        alignRight_ = right;
        update();
    }
}

QRect Label::LineBox(int index, int pitch) const {
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    const int baseline =
        area.top() + index * pitch + metrics.ascent() - (metrics.lineSpacing() - pitch) / 2;
    return QRect(area.left(), baseline - metrics.ascent(), area.width(),
                 metrics.ascent() + metrics.descent() + 1);
}

void Label::SetBuddy(QWidget* buddy) {
    buddy_ = buddy;
}

QString NameFromCaption(const QString& caption) {
    QString name = caption.trimmed();
    while (name.endsWith(u'：') || name.endsWith(u':')) {
        name.chop(1);
        name = name.trimmed();
    }
    return name;
}

QColor Label::DrawnColor() const {
    return ReadableColor(foreColor_, palette());
}

void Label::SetForeColor(std::uint32_t color) {
    if (color == foreColor_) {
        return;
    }
    foreColor_ = color;
    update();
}

void Label::SetBorder(bool border) {
    setFrameStyle(border ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    setLineWidth(1);
    UpdateMinimumHeight();
}

void Label::UpdateMinimumHeight() {
    const bool text = !caption_.isEmpty() || frameStyle() == QFrame::NoFrame;
    setMinimumHeight(text ? fontMetrics().height() : 0);
}

int Label::LinePitch() const {
    const int natural = fontMetrics().lineSpacing();
    const int lines = static_cast<int>(Lines().size());
    const int room = contentsRect().height();
    if (lines <= 1 || natural * lines <= room) {
        return natural;
    }
    // Too many lines for the font's own spacing: close them up, but never
    // below the font's em, where lines of a CJK font still do not touch.
    const int em = QFontInfo(font()).pixelSize();
    return std::max(room / lines, std::min(em, natural));
}

void Label::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Glyphs kept from a screen of another pixel ratio are shaped again.
    if (!shaped_.empty() && devicePixelRatioF() != shapedRatio_) {
        shaped_.clear();
    }
    const QStringList& lines = Lines();
    if (lines.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(DrawnColor());
    const QRect area = contentsRect();
    const int pitch = LinePitch();
    const QFontMetrics metrics = fontMetrics();
    // Lines closer than the font's spacing keep the glyphs centred in the em.
    const int baselineOffset = metrics.ascent() - (metrics.lineSpacing() - pitch) / 2;
    int top = area.top();
    for (qsizetype i = 0; i < lines.size(); ++i, top += pitch) {
        // Only the lines in what is painted: a change of the caption paints
        // the lines that changed.
        if (!event->region().intersects(LineBox(static_cast<int>(i), pitch))) {
            continue;
        }
        const Shaped& shaped = Shape(lines[i]);
        if (shaped.layout == nullptr) {
            continue;
        }
        // The kept glyphs drawn where drawText would put them: the line's
        // baseline on the whole pixel below its top that the font's rounded
        // ascent gives.
        const int left = alignRight_ ? LineLeft(shaped.advance) : area.left();
        const QTextLine line = shaped.layout->lineAt(0);
        line.draw(&painter, QPointF(left, top + baselineOffset - line.ascent()));
    }
}

void Label::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        DropShapedLines();
        UpdateMinimumHeight();
        update();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        DropShapedLines();
        update();
    }
}

} // namespace forms
