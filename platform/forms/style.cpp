#include "platform/forms/style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace forms {
namespace {

// The style's icon, asked for at its first use.
class LaterIconEngine : public QIconEngine {
public:
    LaterIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {}

    // Each answers as the style's own icon engine would: the pictures at
    // the device pixel size asked for, which QIcon gives at a ratio of 1.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state).size();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // QIcon asks its engine for the size times the scale.
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QString iconName() override { return Icon().name(); }
    QString key() const override { return QStringLiteral("varnoku_later"); }
    QIconEngine* clone() const override { return new LaterIconEngine(*this); }

private:
    LaterIconEngine(const LaterIconEngine&) = default;

    const QIcon& Icon() {
        if (!icon_) {
            // The widget it was asked for may be gone by now.
            icon_ =
                style_ != nullptr ? style_->standardIcon(which_, nullptr, widget_.data()) : QIcon();
        }
        return *icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    std::optional<QIcon> icon_;
};

} // namespace

Style::Style(const QString& key) : QProxyStyle(key) {}

bool Style::ReadsLater(StandardPixmap standardIcon) {
    return standardIcon == SP_ToolBarHorizontalExtensionButton ||
           standardIcon == SP_ToolBarVerticalExtensionButton;
}

QIcon Style::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                          const QWidget* widget) const {
    // Only an icon asked for without options: the options do not outlive
    // the call.
    if (ReadsLater(standardIcon) && option == nullptr) {
        return QIcon(new LaterIconEngine(baseStyle(), standardIcon, widget));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void UseStyle() {
    // Under a style sheet (-stylesheet) the application's style is Qt's
    // style sheet style, which does not tell the style it is over: Qt's
    // style stays.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr || !application->styleSheet().isEmpty()) {
        return;
    }
    const QStyle* chosen = QApplication::style();
    if (qobject_cast<const Style*>(chosen) == nullptr) {
        QApplication::setStyle(new Style(chosen->name()));
    }
}

} // namespace forms
