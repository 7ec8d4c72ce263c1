#pragma once

// Other X11 clients that hold the clipboard for as long as the object lives:
// ClipboardOwner a text (clipboard_owner), DeafClipboardOwner nothing it ever
// gives (deaf_clipboard_owner).

#include <QProcess>
#include <QString>
#include <QStringList>

class ClipboardOwner {
public:
    explicit ClipboardOwner(const QString& text) : ClipboardOwner(QStringList{text}) {}
    // The UTF-8 text of a file, for texts too long for a command line.
    static QStringList FromFile(const QString& path) { return {QStringLiteral("--file"), path}; }
    explicit ClipboardOwner(const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VARNOKU_CLIPBOARD_OWNER), arguments);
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

    // The forms of the clipboard it has been asked for so far, in order
    // (under X11).
    QStringList Requests() {
        process_.waitForReadyRead(0);
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("request ")) {
                requests_.append(QString::fromLatin1(line.mid(8)));
            }
        }
        return requests_;
    }

private:
    QProcess process_;
    bool started_ = false;
    QStringList requests_;
};

#if defined(VARNOKU_DEAF_CLIPBOARD_OWNER)
class DeafClipboardOwner {
public:
    DeafClipboardOwner() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VARNOKU_DEAF_CLIPBOARD_OWNER), {});
        started_ = process_.waitForStarted() && process_.waitForReadyRead(30000) &&
                   process_.readLine().startsWith("ready");
    }
    ~DeafClipboardOwner() {
        process_.kill();
        process_.waitForFinished();
    }
    DeafClipboardOwner(const DeafClipboardOwner&) = delete;
    DeafClipboardOwner& operator=(const DeafClipboardOwner&) = delete;

    bool Started() const { return started_; }

    // Requests for the clipboard it has received (and ignored) so far.
    int Requests() {
        process_.waitForReadyRead(0);
        while (process_.canReadLine()) {
            if (process_.readLine().startsWith("request")) {
                ++requests_;
            }
        }
        return requests_;
    }

private:
    QProcess process_;
    bool started_ = false;
    int requests_ = 0;
};
#endif
