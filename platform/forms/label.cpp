#include "platform/forms/label.h"

#include "platform/forms/twips.h"

#include <QEvent>
#include <QFontInfo>
#include <QPainter>
#include <algorithm>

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

} // namespace

QColor ColorFromWord(std::uint32_t color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

Label::Label(QWidget* parent) : QFrame(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Label::SetCaption(const QString& caption) {
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    lines_ = SplitLines(caption_);
    setAccessibleName(caption_);
    update();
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
}

void Label::Move(double left, double top, double width, double height) {
    PlaceInTwips(this, left, top, width, height);
    if (!caption_.isEmpty() || frameStyle() == QFrame::NoFrame) {
        const int oneLine = fontMetrics().height();
        if (this->height() < oneLine) {
            resize(this->width(), oneLine);
        }
    }
}

int Label::LinePitch() const {
    const int natural = fontMetrics().lineSpacing();
    const int lines = static_cast<int>(lines_.size());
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
    if (lines_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ColorFromWord(foreColor_));
    const QRect area = contentsRect();
    const int pitch = LinePitch();
    const QFontMetrics metrics = fontMetrics();
    // Lines closer than the font's spacing keep the glyphs centred in the em.
    const int baselineOffset = metrics.ascent() - (metrics.lineSpacing() - pitch) / 2;
    int top = area.top();
    for (const QString& line : lines_) {
        painter.drawText(QPoint(area.left(), top + baselineOffset), line);
        top += pitch;
    }
}

void Label::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        update();
    }
}

} // namespace forms
