/*
 * Makes a fresh pair of windows for each test after emptying the clipboard, and fails any test
 * that makes Qt warn.
 */
#include "window_test.h"

void WindowTest::init() {
    FailOnWarnings();
    QGuiApplication::clipboard()->clear();
    windows_ = std::make_unique<Windows>();
    if (start_) {
        windows_->Start();
        QVERIFY(QTest::qWaitForWindowExposed(&windows_->Main()));
        QVERIFY(QTest::qWaitForWindowExposed(&windows_->Status()));
    }
}

void WindowTest::cleanup() {
    FailOnWarnings();
    windows_.reset();
}
