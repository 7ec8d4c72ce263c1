/*
 * Converts pixels to twips and back using the widget's logical DPI on each axis, and places a
 * widget from a twips rectangle by rounding its edges to whole pixels.
 */
#include "platform/forms/twips.h"

#include <QWidget>
#include <cmath>

namespace forms {

double PixelsToTwipsX(const QWidget* widget, double pixels) {
    return pixels * kTwipsPerInch / widget->logicalDpiX();
}

double PixelsToTwipsY(const QWidget* widget, double pixels) {
    return pixels * kTwipsPerInch / widget->logicalDpiY();
}

int TwipsToPixelsX(const QWidget* widget, double twips) {
    return static_cast<int>(std::lround(twips * widget->logicalDpiX() / kTwipsPerInch));
}

int TwipsToPixelsY(const QWidget* widget, double twips) {
    return static_cast<int>(std::lround(twips * widget->logicalDpiY() / kTwipsPerInch));
}

void PlaceInTwips(QWidget* widget, double left, double top, double width, double height) {
    // Both edges are rounded, not the size, so neighbouring controls that
    // touch in twips still touch in pixels.
    const int x = TwipsToPixelsX(widget, left);
    const int y = TwipsToPixelsY(widget, top);
    const int right = TwipsToPixelsX(widget, left + width);
    const int bottom = TwipsToPixelsY(widget, top + height);
    // At 96 DPI, a left of 100 and a width of 100 twips give x 7 and right 13, so the width is 6,
    // where rounding 6.67 on its own would give 7.
    widget->setGeometry(x, y, right - x, bottom - y);
}

} // namespace forms
