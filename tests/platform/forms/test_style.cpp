// The application's style: the menu bar's arrow for menus that do not fit
// is read when first drawn, and shows the same pictures as the style under
// it; every other standard icon is the style's own.

#include "platform/forms/style.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

// The pictures of `icon` at `size` and `scale`, as they are drawn.
QImage Picture(const QIcon& icon, int size, qreal scale, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), scale, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A fresh copy of the style under the application's.
std::unique_ptr<QStyle> StyleUnderneath() {
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    return std::unique_ptr<QStyle>(
        style != nullptr ? QStyleFactory::create(style->baseStyle()->name()) : nullptr);
}

} // namespace

class TestStyle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameIcons_data();
    void sameIcons();
    void menuBarArrow();
    void keepsTheChosenStyle();
    void keepsThePalette();
    void leavesAStyleSheetAlone();

private:
    QString chosen_;
    QPalette palette_;
};

void TestStyle::initTestCase() {
    chosen_ = QApplication::style()->name();
    palette_ = QApplication::palette();
    forms::UseStyle();
}

void TestStyle::sameIcons_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("later");
    QTest::newRow("menu bar arrow") << int(QStyle::SP_ToolBarHorizontalExtensionButton) << true;
    QTest::newRow("tool bar arrow") << int(QStyle::SP_ToolBarVerticalExtensionButton) << true;
    QTest::newRow("warning") << int(QStyle::SP_MessageBoxWarning) << false;
    QTest::newRow("close") << int(QStyle::SP_DialogCloseButton) << false;
}

void TestStyle::sameIcons() {
    QFETCH(int, which);
    QFETCH(bool, later);
    const auto pixmap = static_cast<QStyle::StandardPixmap>(which);
    QCOMPARE(forms::Style::ReadsLater(pixmap), later);
    const std::unique_ptr<QStyle> base = StyleUnderneath();
    QVERIFY(base != nullptr);
    const QIcon ours = QApplication::style()->standardIcon(pixmap);
    const QIcon theirs = base->standardIcon(pixmap);
    QVERIFY(!theirs.isNull());
    QVERIFY(!ours.isNull());
    QCOMPARE(ours.availableSizes(), theirs.availableSizes());
    for (const int size : {8, 16, 32}) {
        QCOMPARE(ours.actualSize(QSize(size, size)), theirs.actualSize(QSize(size, size)));
        for (const qreal scale : {1.0, 1.5, 2.0}) {
            QCOMPARE(Picture(ours, size, scale), Picture(theirs, size, scale));
        }
        QCOMPARE(Picture(ours, size, 1, QIcon::Disabled),
                 Picture(theirs, size, 1, QIcon::Disabled));
    }
    // A copy shows the same.
    const QIcon copy = ours;
    QCOMPARE(Picture(copy, 16, 1), Picture(theirs, 16, 1));
}

void TestStyle::menuBarArrow() {
    // A window too narrow for its menus shows the arrow, drawn as the style
    // under it draws it.
    QMainWindow window;
    for (const QString& title : {QStringLiteral("ﾌｧｲﾙ(&F)"), QStringLiteral("編集(&E)"),
                                 QStringLiteral("表示(&V)"), QStringLiteral("ﾍﾙﾌﾟ(&H)")}) {
        window.menuBar()->addMenu(title)->addAction(QStringLiteral("項目"));
    }
    window.resize(60, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* arrow = window.menuBar()->findChild<QToolButton*>();
    QVERIFY(arrow != nullptr);
    QTRY_VERIFY(arrow->isVisible());
    const std::unique_ptr<QStyle> base = StyleUnderneath();
    QVERIFY(base != nullptr);
    const QIcon expected =
        base->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window.menuBar());
    const int size = arrow->iconSize().width();
    QCOMPARE(Picture(arrow->icon(), size, arrow->devicePixelRatioF()),
             Picture(expected, size, arrow->devicePixelRatioF()));
}

void TestStyle::keepsTheChosenStyle() {
    // The style the user chose (QT_STYLE_OVERRIDE=windows here, not the
    // desktop's) is the one underneath.
    QCOMPARE(chosen_, QStringLiteral("windows"));
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(style != nullptr);
    QCOMPARE(style->baseStyle()->name(), chosen_);
}

void TestStyle::keepsThePalette() {
    // The palette Qt made from the desktop and the style stays.
    QCOMPARE(QApplication::palette(), palette_);
    // So does one the program or the user set, a dark one here, when the
    // style is put over the one in use.
    QPalette dark = palette_;
    dark.setColor(QPalette::Window, QColor(0x22, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    const QStyle* before = QApplication::style();
    QApplication::setStyle(new forms::Style(chosen_));
    QVERIFY(QApplication::style() != before);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x22, 0x20, 0x20));
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor(Qt::white));
    // Asked again, it stays as it is.
    forms::UseStyle();
    QCOMPARE(qobject_cast<QProxyStyle*>(QApplication::style())->baseStyle()->name(), chosen_);
    QApplication::setPalette(palette_);
}

void TestStyle::leavesAStyleSheetAlone() {
    // Under a style sheet Qt's style, over the chosen one, stays as it is.
    QApplication::setStyle(QStyleFactory::create(chosen_));
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    const QStyle* before = QApplication::style();
    forms::UseStyle();
    QCOMPARE(QApplication::style(), before);
    QCOMPARE(QApplication::style()->findChild<forms::Style*>(), nullptr);
    qApp->setStyleSheet(QString());
    forms::UseStyle();
    QVERIFY(qobject_cast<forms::Style*>(QApplication::style()) != nullptr);
}

QTEST_MAIN(TestStyle)
#include "test_style.moc"
