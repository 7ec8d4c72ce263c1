#pragma once

// Collects Qt warnings a test did not expect, so that layout and signal
// mistakes that Qt only reports on the console fail the test.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class WarningGuard {
public:
    WarningGuard() { previous_ = qInstallMessageHandler(&WarningGuard::Handle); }
    ~WarningGuard() { qInstallMessageHandler(previous_); }
    WarningGuard(const WarningGuard&) = delete;
    WarningGuard& operator=(const WarningGuard&) = delete;

    // The warnings since the last call.
    static QStringList Take() {
        QStringList taken;
        taken.swap(Collected());
        return taken;
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Messages about the test machine, not about the program.
        static const QRegularExpression machine(
            QStringLiteral("XDG_RUNTIME_DIR|does not support|propagateSizeHints"));
        if (type != QtDebugMsg && type != QtInfoMsg && !machine.match(message).hasMatch()) {
            Collected().append(message);
        }
        if (previous_ != nullptr) {
            previous_(type, context, message);
        }
    }
    static QStringList& Collected() {
        static QStringList collected;
        return collected;
    }
    static inline QtMessageHandler previous_ = nullptr;
};
