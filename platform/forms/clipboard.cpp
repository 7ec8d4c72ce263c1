#include "platform/forms/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <optional>
#include <vector>

#if defined(VARNOKU_HAVE_X11_CLIPBOARD)
#include "platform/x11/clipboard_reader.h"
#endif

namespace forms::Clipboard {
namespace {

std::uint64_t& Changes() {
    static std::uint64_t changes = 0;
    return changes;
}

// Changes() just after the last SetText, 0 before any.
std::uint64_t& SetAt() {
    static std::uint64_t at = 0;
    return at;
}

QClipboard* SystemClipboard() {
    static QClipboard* clipboard = [] {
        QClipboard* board = QGuiApplication::clipboard();
        QObject::connect(board, &QClipboard::dataChanged, board, [] { ++Changes(); });
        return board;
    }();
    return clipboard;
}

// Characters a text box makes a line break of, besides LF and CR: the
// paragraph separator its document uses, and the marks of a frame's start
// and end.
constexpr bool IsBreakMark(QChar ch) {
    return ch == QChar::ParagraphSeparator || ch == QChar(0xFDD0) || ch == QChar(0xFDD1);
}

// Every LF, lone CR and break mark becomes CR LF, in place: one pass to
// count what grows, one pass from the back to move the text up. A text that
// already has CR LF breaks only is left alone (and stays shared with whoever
// else holds it), so a clipboard text never needs a second copy to convert.
void ToCrLf(QString& text) {
    const qsizetype size = text.size();
    const QChar* in = text.constData();
    qsizetype added = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'\n'   ? i == 0 || in[i - 1] != u'\r'
            : in[i] == u'\r' ? i + 1 == size || in[i + 1] != u'\n'
                             : IsBreakMark(in[i])) {
            ++added;
        }
    }
    if (added == 0) {
        return;
    }
    text.resize(size + added);
    QChar* out = text.data();
    qsizetype read = size;
    qsizetype write = size + added;
    while (read < write) {
        const QChar ch = out[--read];
        if (ch == u'\n') {
            out[--write] = u'\n';
            if (read > 0 && out[read - 1] == u'\r') {
                --read;
            }
            out[--write] = u'\r';
        } else if (ch == u'\r' || IsBreakMark(ch)) {
            // A CR before an LF went with that LF above, so this one is alone.
            out[--write] = u'\n';
            out[--write] = u'\r';
        } else {
            out[--write] = ch;
        }
    }
}

#if !defined(Q_OS_WIN)
// Every CR LF and lone CR becomes LF, in place (the text only shrinks).
void ToLf(QString& text) {
    if (!text.contains(u'\r')) {
        return;
    }
    QChar* data = text.data();
    const qsizetype size = text.size();
    qsizetype write = 0;
    for (qsizetype read = 0; read < size; ++read) {
        if (data[read] == u'\r') {
            data[write++] = u'\n';
            if (read + 1 < size && data[read + 1] == u'\n') {
                ++read;
            }
        } else {
            data[write++] = data[read];
        }
    }
    text.truncate(write);
}
#endif

// The clipboard's text with its own line breaks; nothing when its owner
// did not answer in time.
std::optional<QString> ReadSystem(QClipboard* clipboard) {
#if defined(VARNOKU_HAVE_X11_CLIPBOARD)
    // Another program's copy is read here, with bounds on the wait; this
    // program's own (as the X server has it: Qt's idea can lag behind) is
    // left to Qt, which answers it from memory.
    if (platform::x11::ClipboardReader* reader = platform::x11::ClipboardReader::Instance()) {
        using Outcome = platform::x11::ClipboardReader::Outcome;
        platform::x11::ClipboardReader::Answer answer = reader->Wait();
        switch (answer.outcome) {
        case Outcome::Text:
            return std::move(answer.text);
        case Outcome::NoText:
            return QString();
        case Outcome::NoAnswer:
            return std::nullopt;
        case Outcome::Own:
            break;
        }
    }
#endif
    return clipboard->text(QClipboard::Clipboard);
}

struct Waiting {
    QPointer<QObject> context;
    std::function<void(const QString&)> take;
};

// The readers waiting for the read under way.
std::vector<Waiting>& WaitingReaders() {
    static std::vector<Waiting> waiting;
    return waiting;
}

void Hand(const QString& text) {
    std::vector<Waiting> waiting = std::move(WaitingReaders());
    WaitingReaders().clear();
    for (const Waiting& reader : waiting) {
        if (reader.context) {
            reader.take(text);
        }
    }
}

} // namespace

QString GetText() {
    // Read afresh rather than kept: a manuscript on the clipboard would
    // otherwise be held twice for as long as it stays there. Readers keep
    // what they need per Generation().
    QString text = ReadSystem(SystemClipboard()).value_or(QString());
    ToCrLf(text);
    return text;
}

std::optional<QString> GetTextAsGiven() {
    return ReadSystem(SystemClipboard());
}

void RequestText(QObject* context, std::function<void(const QString& text)> take) {
    QClipboard* clipboard = SystemClipboard();
#if defined(VARNOKU_HAVE_X11_CLIPBOARD)
    if (platform::x11::ClipboardReader* reader = platform::x11::ClipboardReader::Instance()) {
        static const bool listening = [reader] {
            reader->SetListener([](const platform::x11::ClipboardReader::Answer& answer) {
                if (WaitingReaders().empty()) {
                    return;
                }
                QString text;
                if (answer.outcome == platform::x11::ClipboardReader::Outcome::Own) {
                    text = SystemClipboard()->text(QClipboard::Clipboard);
                } else {
                    text = answer.text;
                }
                ToCrLf(text);
                Hand(text);
            });
            return true;
        }();
        (void)listening;
        WaitingReaders().push_back({context, std::move(take)});
        std::optional<platform::x11::ClipboardReader::Answer> answer = reader->Request();
        if (!answer) {
            return; // the listener hands it on
        }
        QString text;
        if (answer->outcome == platform::x11::ClipboardReader::Outcome::Own) {
            text = clipboard->text(QClipboard::Clipboard);
        } else {
            text = std::move(answer->text);
        }
        ToCrLf(text);
        Hand(text);
        return;
    }
#endif
    QString text = clipboard->text(QClipboard::Clipboard);
    ToCrLf(text);
    take(text);
}

void SetText(const QString& text) {
    QClipboard* clipboard = SystemClipboard();
    QString system = text;
#if defined(Q_OS_WIN)
    ToCrLf(system);
#else
    ToLf(system);
#endif
    clipboard->setText(system, QClipboard::Clipboard);
    ++Changes();
    SetAt() = Changes();
}

bool HoldsSetText() {
    SystemClipboard();
    // Qt announces every change it makes or hears of (another program taking
    // the clipboard among them), but not again the system's report of the
    // text it has just set.
    return SetAt() != 0 && SetAt() == Changes();
}

std::uint64_t Generation() {
    SystemClipboard();
#if defined(VARNOKU_HAVE_X11_CLIPBOARD)
    // Qt hears of a change on its connection, the reader on its own: the
    // text a read brings belongs to the count its connection has then.
    if (const platform::x11::ClipboardReader* reader = platform::x11::ClipboardReader::Instance()) {
        return Changes() + reader->Changes();
    }
#endif
    return Changes();
}

} // namespace forms::Clipboard
