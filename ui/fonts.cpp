/*
 * Picks one gothic family a single time per process and builds fonts of it at any point size. The
 * first wanted family installed under its exact name, case ignored, wins; otherwise Qt resolves
 * the whole list, with a typewriter hint.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace ui {

// Listed in order of preference; the Japanese and Latin spellings of a family both appear, since
// either may be the installed name.
QStringList GothicFamilies() {
    return {QStringLiteral("ＭＳ ゴシック"),
            QStringLiteral("MS Gothic"),
            QStringLiteral("IPAGothic"),
            QStringLiteral("IPAゴシック"),
            QStringLiteral("VL Gothic"),
            QStringLiteral("TakaoGothic"),
            QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("Monospace")};
}

// Returns the spelling from `wanted`, not the installed one; empty when none is installed.
QString FirstInstalledFamily(const QStringList& wanted, const QStringList& installed) {
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    return {};
}

namespace {

QString ResolveGothic() {
    const QStringList wanted = GothicFamilies();
    QString family = FirstInstalledFamily(wanted, QFontDatabase::families());
    if (family.isEmpty()) {
        // None under its own name: whatever Qt makes of the list (a name
        // fontconfig maps to another font, or the generic monospace).
        QFont asked;
        asked.setFamilies(wanted);
        asked.setStyleHint(QFont::TypeWriter);
        family = QFontInfo(asked).family();
    }
    return family;
}

} // namespace

QFont GothicFont(double points) {
    // A function-local static: resolved on the first call only, so fonts installed later are not
    // seen.
    static const QString family = ResolveGothic();
    QFont font;
    font.setFamilies({family});
    // The hint lets Qt fall back to a fixed-width font if the resolved family cannot be had.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(points);
    return font;
}

} // namespace ui
