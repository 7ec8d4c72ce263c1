// The window icon reaches the program as Qt resources under :/varnoku, in the
// classic 16-colour palette with a transparent background, and as the XPM
// arrays compiled into the program, the same pictures pixel for pixel.

#include "resources/window_icon.h"

#include <QColor>
#include <QImage>
#include <QSet>
#include <QTest>

namespace {

// The classic Windows 16-colour palette.
const QSet<QRgb>& ClassicPalette() {
    static const QSet<QRgb> palette = {
        qRgb(0x00, 0x00, 0x00), qRgb(0x80, 0x00, 0x00), qRgb(0x00, 0x80, 0x00),
        qRgb(0x80, 0x80, 0x00), qRgb(0x00, 0x00, 0x80), qRgb(0x80, 0x00, 0x80),
        qRgb(0x00, 0x80, 0x80), qRgb(0xC0, 0xC0, 0xC0), qRgb(0x80, 0x80, 0x80),
        qRgb(0xFF, 0x00, 0x00), qRgb(0x00, 0xFF, 0x00), qRgb(0xFF, 0xFF, 0x00),
        qRgb(0x00, 0x00, 0xFF), qRgb(0xFF, 0x00, 0xFF), qRgb(0x00, 0xFF, 0xFF),
        qRgb(0xFF, 0xFF, 0xFF),
    };
    return palette;
}

} // namespace

class TestIconResources : public QObject {
    Q_OBJECT

private slots:
    void everySizeLoads_data() {
        QTest::addColumn<int>("size");
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
        }
    }

    void everySizeLoads() {
        QFETCH(int, size);
        const QString path = QStringLiteral(":/varnoku/icon-%1.png").arg(size);
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));

        // The corners are background, and every other pixel is either fully
        // transparent or one of the 16 colours.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
        int opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 0) {
                    continue;
                }
                QCOMPARE(qAlpha(pixel), 255);
                QVERIFY2(ClassicPalette().contains(pixel | 0xFF000000u),
                         qPrintable(QStringLiteral("%1 at %2,%3 is %4")
                                        .arg(path)
                                        .arg(x)
                                        .arg(y)
                                        .arg(QColor(pixel).name())));
                ++opaque;
            }
        }
        // A picture, not an empty square.
        QVERIFY(opaque > size * size / 4);
    }

    void compiledInIsThePng_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<const char* const*>("xpm");
        QTest::newRow("16 px") << 16 << static_cast<const char* const*>(varnoku::kWindowIcon16);
        QTest::newRow("32 px") << 32 << static_cast<const char* const*>(varnoku::kWindowIcon32);
    }

    void compiledInIsThePng() {
        QFETCH(int, size);
        QFETCH(const char* const*, xpm);
        const QImage png = QImage(QStringLiteral(":/varnoku/icon-%1.png").arg(size))
                               .convertToFormat(QImage::Format_ARGB32);
        const QImage compiled = QImage(xpm).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(compiled.size(), QSize(size, size));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb want = png.pixel(x, y);
                const QRgb got = compiled.pixel(x, y);
                // Transparent is transparent whatever colour it carries.
                QVERIFY2(got == want || (qAlpha(got) == 0 && qAlpha(want) == 0),
                         qPrintable(QStringLiteral("%1 px at %2,%3").arg(size).arg(x).arg(y)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestIconResources)
#include "test_icon_resources.moc"
