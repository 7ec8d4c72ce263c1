// Both windows on Wayland, where a program cannot place its windows: the
// status window goes with the main window as its transient child.

#include "window_test.h"

class TestWindowsWayland : public WindowTest {
    Q_OBJECT

public:
    TestWindowsWayland() : WindowTest(true) {}

private slots:
    void initTestCase() {
        if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            QSKIP("needs a Wayland session");
        }
    }

    void statusGoesWithMain() {
        QVERIFY(Status().windowHandle() != nullptr);
        QCOMPARE(Status().windowHandle()->transientParent(), Main().windowHandle());
        QVERIFY(Status().isVisible());
        QVERIFY(Main().isVisible());
    }

    void reportStillCounts() {
        Main().txtInput->SetText(QStringLiteral("あいう"));
        QCOMPARE(Status().lblStatus->Caption(), Report({3, -253, 0, 3, 0, 3}, false));
    }
};

QTEST_MAIN(TestWindowsWayland)
#include "test_windows_wayland.moc"
