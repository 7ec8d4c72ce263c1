#pragma once

#include <QFont>

namespace ui {

// The program's gothic at `points`: "ＭＳ ゴシック" where it is installed,
// otherwise a Japanese monospace gothic with half-width glyphs exactly half
// as wide as full-width ones, so the report's columns line up.
QFont GothicFont(double points);

} // namespace ui
