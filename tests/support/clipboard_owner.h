#pragma once

// Runs the clipboard_owner helper: another X11 client holding `text` on the
// clipboard for as long as this object lives.

#include <QProcess>
#include <QString>

class ClipboardOwner {
public:
    explicit ClipboardOwner(const QString& text) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VARNOKU_CLIPBOARD_OWNER), {text});
        started_ = process_.waitForStarted() && process_.waitForReadyRead(30000) &&
                   process_.readAll().startsWith("ready");
    }
    ~ClipboardOwner() {
        process_.kill();
        process_.waitForFinished();
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool Started() const { return started_; }

private:
    QProcess process_;
    bool started_ = false;
};
