#include "platform/forms/system_clipboard.h"

#include "platform/x11/clipboard_reader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

namespace forms::system_clipboard {
namespace {

using platform::x11::ClipboardReader;

QString QtText() {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

// Another program's text as the reader brought it; this program's own (as
// the X server has it: Qt's idea can lag behind) is left to Qt, which
// answers it from memory.
QString TextOf(ClipboardReader::Answer&& answer) {
    return answer.outcome == ClipboardReader::Outcome::Own ? QtText() : std::move(answer.text);
}

// Who hears the answer of the read under way, until it comes.
std::function<void(const QString&)>& Later() {
    static std::function<void(const QString&)> later;
    return later;
}

} // namespace

std::optional<QString> Read() {
    ClipboardReader* reader = ClipboardReader::Instance();
    if (reader == nullptr) {
        return QtText();
    }
    ClipboardReader::Answer answer = reader->Wait();
    switch (answer.outcome) {
    case ClipboardReader::Outcome::Text:
        return std::move(answer.text);
    case ClipboardReader::Outcome::NoText:
        return QString();
    case ClipboardReader::Outcome::NoAnswer:
        return std::nullopt;
    case ClipboardReader::Outcome::Own:
        break;
    }
    return QtText();
}

std::optional<QString> Request(std::function<void(const QString& text)> later) {
    ClipboardReader* reader = ClipboardReader::Instance();
    if (reader == nullptr) {
        return QtText();
    }
    static const bool listening = [reader] {
        reader->SetListener([](const ClipboardReader::Answer& answer) {
            // A read that Read waited for and no Request asked for has no
            // one to hear it.
            if (std::function<void(const QString&)> waiting = std::exchange(Later(), {})) {
                waiting(TextOf(ClipboardReader::Answer(answer)));
            }
        });
        return true;
    }();
    (void)listening;
    Later() = std::move(later);
    std::optional<ClipboardReader::Answer> answer = reader->Request();
    if (!answer) {
        return std::nullopt;
    }
    return TextOf(std::move(*answer));
}

std::uint64_t ChangesBesidesQt() {
    // Qt hears of a change on its connection, the reader on its own.
    const ClipboardReader* reader = ClipboardReader::Instance();
    return reader == nullptr ? 0 : reader->Changes();
}

} // namespace forms::system_clipboard
