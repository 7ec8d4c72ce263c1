/*
 * Reads the system clipboard's text through Qt alone: Request answers at once with the same text
 * as Read, and ChangesBesidesQt always reports 0.
 */
#include "platform/forms/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace forms::system_clipboard {

std::optional<QString> Read() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

std::optional<QString> Request(std::function<void(const QString& text)> /*later*/) {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

std::uint64_t ChangesBesidesQt() {
    return 0;
}

} // namespace forms::system_clipboard
