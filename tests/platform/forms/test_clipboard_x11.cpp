// The clipboard layer against another X11 program that owns the clipboard.

#include "clipboard_owner.h"
#include "platform/forms/clipboard.h"

#include <QTest>

class TestClipboardX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X11 display");
        }
    }

    void readsAnotherProgramsText_data() {
        QTest::addColumn<QString>("theirs");
        QTest::addColumn<QString>("read");
        QTest::newRow("one line") << QStringLiteral("よその文字") << QStringLiteral("よその文字");
        QTest::newRow("LF breaks") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("CR LF breaks") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
    }

    void readsAnotherProgramsText() {
        QFETCH(QString, theirs);
        QFETCH(QString, read);

        forms::Clipboard::SetText(QStringLiteral("ours"));
        QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("ours"));

        ClipboardOwner owner(theirs);
        QVERIFY(owner.Started());
        // The change reaches us as an event; the text read before it is
        // dropped then, not kept.
        QTRY_COMPARE(forms::Clipboard::GetText(), read);
        QCOMPARE(forms::Clipboard::GetText(), read);
    }

    void ourTextReadsBackAfterTheirs() {
        {
            ClipboardOwner owner(QStringLiteral("theirs"));
            QVERIFY(owner.Started());
            QTRY_COMPARE(forms::Clipboard::GetText(), QStringLiteral("theirs"));
            forms::Clipboard::SetText(QStringLiteral("x\r\ny"));
            QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("x\r\ny"));
        }
        // Their program is gone; the clipboard is still ours.
        QCoreApplication::processEvents();
        QCOMPARE(forms::Clipboard::GetText(), QStringLiteral("x\r\ny"));
    }
};

QTEST_MAIN(TestClipboardX11)
#include "test_clipboard_x11.moc"
