#include "platform/forms/clipboard.h"

#include "platform/forms/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <optional>
#include <vector>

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

// Every CR LF and lone CR becomes LF, in place (the text only shrinks).
[[maybe_unused]] void ToLf(QString& text) {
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

// The platform's own line breaks, for a text put on the clipboard.
void ToSystemLineBreaks(QString& text) {
#if defined(Q_OS_WIN)
    ToCrLf(text);
#else
    ToLf(text);
#endif
}

// Whether the text of a generation was empty, as the last read of it or
// the program's own SetText saw it.
struct Seen {
    std::uint64_t generation = 0;
    bool hasText = false;
};

std::optional<Seen>& LastSeen() {
    static std::optional<Seen> seen;
    return seen;
}

// Notes what a read begun in `generation` brought, unless the clipboard has
// changed hands since: the text may then be the one before.
void Note(std::uint64_t generation, const std::optional<QString>& text) {
    if (Generation() == generation) {
        LastSeen() = Seen{generation, text && !text->isEmpty()};
    }
}

// The generation the read under way for RequestText began in.
std::uint64_t& RequestedIn() {
    static std::uint64_t generation = 0;
    return generation;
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
    Note(RequestedIn(), text);
    std::vector<Waiting> waiting = std::move(WaitingReaders());
    WaitingReaders().clear();
    for (const Waiting& reader : waiting) {
        if (reader.context) {
            reader.take(text);
        }
    }
}

// The answer of a read that did not end at once.
void HandLater(const QString& given) {
    if (WaitingReaders().empty()) {
        return;
    }
    QString text = given;
    ToCrLf(text);
    Hand(text);
}

} // namespace

QString GetText() {
    // Read afresh rather than kept: a manuscript on the clipboard would
    // otherwise be held twice for as long as it stays there. Readers keep
    // what they need per Generation().
    QString text = GetTextAsGiven().value_or(QString());
    ToCrLf(text);
    return text;
}

std::optional<QString> GetTextAsGiven() {
    SystemClipboard();
    const std::uint64_t generation = Generation();
    std::optional<QString> text = system_clipboard::Read();
    Note(generation, text);
    return text;
}

void RequestText(QObject* context, std::function<void(const QString& text)> take) {
    SystemClipboard();
    if (WaitingReaders().empty()) {
        RequestedIn() = Generation();
    }
    WaitingReaders().push_back({context, std::move(take)});
    std::optional<QString> text = system_clipboard::Request(&HandLater);
    if (!text) {
        return; // HandLater hands it on
    }
    ToCrLf(*text);
    Hand(*text);
}

void SetText(const QString& text) {
    QClipboard* clipboard = SystemClipboard();
    QString system = text;
    ToSystemLineBreaks(system);
    clipboard->setText(system, QClipboard::Clipboard);
    ++Changes();
    SetAt() = Changes();
    LastSeen() = Seen{Generation(), !system.isEmpty()};
}

bool HasText() {
    SystemClipboard();
    if (const std::optional<Seen>& seen = LastSeen(); seen && seen->generation == Generation()) {
        return seen->hasText;
    }
    return !GetTextAsGiven().value_or(QString()).isEmpty();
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
    // Qt hears of a change on its connection, another reader may on its
    // own: the text a read brings belongs to the count its connection has
    // then.
    return Changes() + system_clipboard::ChangesBesidesQt();
}

} // namespace forms::Clipboard
