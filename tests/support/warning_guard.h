#pragma once

// Fails a test that made Qt warn, so that layout and signal mistakes that Qt
// only reports on the console fail the test.

#include <QRegularExpression>
#include <QTest>

// From now until the end of the current test function, every warning from
// Qt fails the test, save those about the test machine rather than the
// program. Qt forgets it before cleanup(): a test base calls it in init() to
// guard every test, and again in cleanup() to guard the windows' destruction.
inline void FailOnWarnings() {
    // A runtime folder Qt does not like, a window manager or compositor
    // without a feature, a compositor with no keyboard or pointer (no seat).
    static const QRegularExpression notAboutTheMachine(QStringLiteral(
        "^(?![\\s\\S]*(?:XDG_RUNTIME_DIR|does not support|propagateSizeHints|no wl_seats))"));
    QTest::failOnWarning(notAboutTheMachine);
}
