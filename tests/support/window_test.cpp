#include "window_test.h"

void WindowTest::init() {
    QGuiApplication::clipboard()->clear();
    windows_ = std::make_unique<Windows>();
    if (start_) {
        windows_->Start();
        QVERIFY(QTest::qWaitForWindowExposed(&windows_->Main()));
        QVERIFY(QTest::qWaitForWindowExposed(&windows_->Status()));
    }
}

void WindowTest::cleanup() {
    windows_.reset();
    const QStringList warnings = WarningGuard::Take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
}
