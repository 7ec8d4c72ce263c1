#include "platform/forms/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <optional>

namespace forms::Clipboard {
namespace {

std::optional<QString>& Cached() {
    static std::optional<QString> text;
    return text;
}

std::uint64_t& Changes() {
    static std::uint64_t changes = 0;
    return changes;
}

QClipboard* SystemClipboard() {
    static QClipboard* clipboard = [] {
        QClipboard* board = QGuiApplication::clipboard();
        QObject::connect(board, &QClipboard::dataChanged, board, [] {
            Cached().reset();
            ++Changes();
        });
        return board;
    }();
    return clipboard;
}

// Every LF, CR or CR LF becomes `lineBreak`.
QString WithLineBreaks(const QString& text, const QString& lineBreak) {
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
            result += lineBreak;
        } else if (ch == u'\n') {
            result += lineBreak;
        } else {
            result += ch;
        }
    }
    return result;
}

} // namespace

QString GetText() {
    QClipboard* clipboard = SystemClipboard();
    std::optional<QString>& cached = Cached();
    if (!cached) {
        cached = WithLineBreaks(clipboard->text(QClipboard::Clipboard), QStringLiteral("\r\n"));
    }
    return *cached;
}

void SetText(const QString& text) {
#if defined(Q_OS_WIN)
    const QString lineBreak = QStringLiteral("\r\n");
#else
    const QString lineBreak = QStringLiteral("\n");
#endif
    QClipboard* clipboard = SystemClipboard();
    clipboard->setText(WithLineBreaks(text, lineBreak), QClipboard::Clipboard);
    Cached() = WithLineBreaks(text, QStringLiteral("\r\n"));
    ++Changes();
}

std::uint64_t Generation() {
    SystemClipboard();
    return Changes();
}

} // namespace forms::Clipboard
