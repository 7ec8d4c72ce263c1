#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace ui {

// The families the program's gothic is asked for, best first: "ＭＳ ゴシック",
// then Japanese monospace gothics with half-width glyphs exactly half as wide
// as full-width ones, so the report's columns line up.
QStringList GothicFamilies();

// The first of `wanted` that `installed` names, compared as the font
// database compares family names (case aside); empty when none is.
QString FirstInstalledFamily(const QStringList& wanted, const QStringList& installed);

// The program's gothic at `points`. Its family is found once, the first of
// GothicFamilies() that is installed (otherwise the one Qt picks for that
// list), and asked for by that one name, so Qt finds it at once for every
// script in the text rather than searching the missing names' fallbacks
// each time.
QFont GothicFont(double points);

} // namespace ui
