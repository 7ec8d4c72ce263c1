#pragma once

// Window coordinates in twips: 1440 to the logical inch of the screen the
// widget is on, so 15 to the pixel at 96 DPI and fewer on high-DPI screens.

class QWidget;

namespace forms {

inline constexpr double kTwipsPerInch = 1440.0;

// Pixels (device-independent) to twips, horizontally and vertically.
double PixelsToTwipsX(const QWidget* widget, double pixels);
double PixelsToTwipsY(const QWidget* widget, double pixels);

// Twips to the nearest whole pixel.
int TwipsToPixelsX(const QWidget* widget, double twips);
int TwipsToPixelsY(const QWidget* widget, double twips);

// Places a control inside its parent, every value in twips.
void PlaceInTwips(QWidget* widget, double left, double top, double width, double height);

} // namespace forms
