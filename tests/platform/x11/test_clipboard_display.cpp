// The clipboard of the display the program was told to use (-display), not
// of the one DISPLAY names: started with DISPLAY set to a second X server
// and -display naming the first, as `DISPLAY=:2 varnoku -display :1` is.

#include "platform/forms/clipboard.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <vector>

namespace {

// The display the test runs on, and a second X server started for it.
QString ownDisplay;
QString otherDisplay;

} // namespace

class TestClipboardDisplay : public QObject {
    Q_OBJECT

private slots:
    void readsTheDisplayQtUses() {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || otherDisplay.isEmpty()) {
            QSKIP("needs an X11 display and Xvfb");
        }
        QProcess here;
        QProcess there;
        Own(here, ownDisplay, QStringLiteral("here"));
        Own(there, otherDisplay, QStringLiteral("there"));
        QVERIFY(here.waitForReadyRead(30000));
        QVERIFY(there.waitForReadyRead(30000));
        QTRY_COMPARE(forms::Clipboard::GetText(), QStringLiteral("here"));
        here.kill();
        there.kill();
        here.waitForFinished();
        there.waitForFinished();
    }

private:
    static void Own(QProcess& process, const QString& display, const QString& text) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VARNOKU_CLIPBOARD_OWNER), {text});
    }
};

int main(int argc, char* argv[]) {
    ownDisplay = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    // A second X server, which DISPLAY then names; Qt is sent to the first.
    QProcess xvfb;
    std::vector<char*> arguments(argv, argv + argc);
    QByteArray displayArgument = ownDisplay.toLocal8Bit();
    char displayOption[] = "-display";
    if (!ownDisplay.isEmpty()) {
        // Xvfb writes its number once it takes connections.
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (xvfb.waitForReadyRead(10000)) {
            otherDisplay = QStringLiteral(":") + QString::fromLatin1(xvfb.readLine().trimmed());
        }
    }
    if (!otherDisplay.isEmpty()) {
        qputenv("DISPLAY", otherDisplay.toLocal8Bit());
        arguments.insert(arguments.begin() + 1, {displayOption, displayArgument.data()});
    }
    int count = static_cast<int>(arguments.size());
    int result = 0;
    {
        QApplication app(count, arguments.data());
        TestClipboardDisplay test;
        result = QTest::qExec(&test, count, arguments.data());
    }
    xvfb.kill();
    xvfb.waitForFinished();
    return result;
}

#include "test_clipboard_display.moc"
