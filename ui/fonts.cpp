#include "ui/fonts.h"

#include <QStringList>

namespace ui {

QFont GothicFont(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック"),
                      QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic"),
                      QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Monospace")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(points);
    return font;
}

} // namespace ui
