#pragma once

// The application's style as Qt picks it, with the pictures of some of its
// standard icons read only when first drawn.

#include <QProxyStyle>

namespace forms {

// Every menu bar makes, as it is created, a hidden button for the menus
// that do not fit, with the style's arrow on it; reading that picture has
// Qt load every image format plugin installed (a millisecond and more of
// the start-up), though the button shows only in a window too narrow for
// its menus. This style gives the arrow as an icon that asks the style
// underneath for its pictures when it is first drawn or measured: the
// same pictures, later.
class Style : public QProxyStyle {
    Q_OBJECT

public:
    // Over the style named `key` (QStyleFactory's keys).
    explicit Style(const QString& key);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Whether `standardIcon` is one whose pictures are read when first drawn.
    static bool ReadsLater(StandardPixmap standardIcon);
};

// Makes the style Qt picked for this application (the desktop's, or the one
// the user chose with -style or QT_STYLE_OVERRIDE) a Style over it. Call
// right after the QApplication is created, before any window; once it is
// a Style, or under a style sheet, nothing changes.
void UseStyle();

} // namespace forms
