#include "platform/forms/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringDecoder>
#include <optional>

#if defined(VARNOKU_HAVE_XCB_XFIXES)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#endif

namespace forms::Clipboard {
namespace {

std::uint64_t& Changes() {
    static std::uint64_t changes = 0;
    return changes;
}

QClipboard* SystemClipboard() {
    static QClipboard* clipboard = [] {
        QClipboard* board = QGuiApplication::clipboard();
        QObject::connect(board, &QClipboard::dataChanged, board, [] { ++Changes(); });
        return board;
    }();
    return clipboard;
}

// Every LF and lone CR becomes CR LF, in place: one pass to count what grows,
// one pass from the back to move the text up. A text that already has CR LF
// breaks only is left alone (and stays shared with whoever else holds it), so
// a clipboard text never needs a second copy to convert it.
void ToCrLf(QString& text) {
    const qsizetype size = text.size();
    const QChar* in = text.constData();
    qsizetype added = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'\n' ? i == 0 || in[i - 1] != u'\r'
                           : in[i] == u'\r' && (i + 1 == size || in[i + 1] != u'\n')) {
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
        } else if (ch == u'\r') {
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

#if defined(VARNOKU_HAVE_XCB_XFIXES)

// How long another program may take to answer for the clipboard, and to send
// each further piece of a long text. Past it the program counts as hung: its
// clipboard reads as empty and it is not asked again for that copy.
constexpr std::chrono::milliseconds kOwnerTimeout{1000};

// The largest piece of a property asked for at once, in 32-bit units.
constexpr std::uint32_t kPropertyPieceUnits = 1U << 20;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

using Clock = std::chrono::steady_clock;

// Decodes `bytes` onto the end of `text`, in the room the text has or
// grows to, so that no decoded copy of a long piece is made on the way.
void AppendDecoded(QStringDecoder& decoder, QByteArrayView bytes, QString& text) {
    const qsizetype size = text.size();
    const qsizetype needed = size + decoder.requiredSpace(bytes.size());
    if (needed > text.capacity()) {
        text.reserve(std::max(needed, text.capacity() * 2));
    }
    // The characters resize adds are left as they are, to be written over.
    text.resize(needed);
    const QChar* end = decoder.appendToBuffer(text.data() + size, bytes);
    text.truncate(end - text.constData());
}

// Reads the X11 clipboard over a connection of its own, so that it can stop
// waiting on a program that does not answer. Qt's reader waits 5 s per
// request and asks up to three times, all on the user-interface thread.
//
// Each change of owner is counted through the XFixes extension; an owner that
// did not answer in time is remembered by that count, so the same copy is
// never waited for twice, while a new copy (even from the same window) is
// asked for again.
class X11ClipboardReader {
public:
    // The reader for the display Qt runs on, or nullptr when the program does
    // not run on X11 or the X server lacks what the reader needs.
    static X11ClipboardReader* Instance() {
        static std::unique_ptr<X11ClipboardReader> reader = Open();
        return reader.get();
    }

    X11ClipboardReader(const X11ClipboardReader&) = delete;
    X11ClipboardReader& operator=(const X11ClipboardReader&) = delete;
    ~X11ClipboardReader() { xcb_disconnect(connection_); }

    // The clipboard's text as its owner gives it (line breaks untouched), an
    // empty text when there is no owner, no text, or an owner that did not
    // answer in time; nothing when the owner is this program itself, whose
    // requests Qt answers on the very thread that would wait here.
    std::optional<QString> Read() {
        // The reply comes after every event the server sent before it, so
        // once it is here the count of owner changes is up to date.
        const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, clipboardAtom_), nullptr));
        DrainQueuedEvents();
        if (!owner || owner->owner == XCB_WINDOW_NONE) {
            return QString();
        }
        if ((owner->owner & ~ownIdMask_) == ownIdBase_) {
            return std::nullopt;
        }
        const std::uint64_t change = ownerChanges_;
        if (deafChange_ == change) {
            return QString();
        }

        const Clock::time_point deadline = Clock::now() + kOwnerTimeout;
        const std::optional<xcb_timestamp_t> time = ServerTime(deadline);
        if (!time) {
            return QString();
        }
        // The forms of text asked for, best first; STRING is Latin-1.
        const struct {
            xcb_atom_t target;
            QStringConverter::Encoding encoding;
        } kinds[] = {{utf8StringAtom_, QStringConverter::Utf8},
                     {textPlainUtf8Atom_, QStringConverter::Utf8},
                     {XCB_ATOM_STRING, QStringConverter::Latin1}};
        for (const auto& [target, encoding] : kinds) {
            Answer answer = Ask(target, encoding, *time, deadline);
            if (answer.outcome == Outcome::NoAnswer) {
                deafChange_ = change;
                return QString();
            }
            if (answer.outcome == Outcome::Text) {
                return std::move(answer.text);
            }
        }
        return QString(); // the owner has no text to give
    }

private:
    X11ClipboardReader(xcb_connection_t* connection, xcb_window_t window)
        : connection_(connection), window_(window) {}

    static std::unique_ptr<X11ClipboardReader> Open() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return nullptr;
        }
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            return nullptr;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK,
                          &events);
        std::unique_ptr<X11ClipboardReader> reader(new X11ClipboardReader(connection, window));
        if (!reader->Init()) {
            return nullptr;
        }
        // The windows of Qt's own connection: their ids share its base.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) {
            return nullptr;
        }
        const xcb_setup_t* qtSetup = xcb_get_setup(x11->connection());
        reader->ownIdBase_ = qtSetup->resource_id_base;
        reader->ownIdMask_ = qtSetup->resource_id_mask;
        return reader;
    }

    bool Init() {
        clipboardAtom_ = InternAtom("CLIPBOARD");
        utf8StringAtom_ = InternAtom("UTF8_STRING");
        textPlainUtf8Atom_ = InternAtom("text/plain;charset=utf-8");
        incrAtom_ = InternAtom("INCR");
        propertyAtom_ = InternAtom("VARNOKU_CLIPBOARD");
        const xcb_query_extension_reply_t* xfixes =
            xcb_get_extension_data(connection_, &xcb_xfixes_id);
        if (xfixes == nullptr || xfixes->present == 0) {
            return false;
        }
        xfixesFirstEvent_ = xfixes->first_event;
        const XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, 1, 0), nullptr));
        if (!version || clipboardAtom_ == XCB_ATOM_NONE || propertyAtom_ == XCB_ATOM_NONE) {
            return false;
        }
        xcb_xfixes_select_selection_input(
            connection_, window_, clipboardAtom_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection_);
        return xcb_connection_has_error(connection_) == 0;
    }

    xcb_atom_t InternAtom(const char* name) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // Counts an owner change; other events matter only while waiting.
    void Note(const xcb_generic_event_t& event) {
        if ((event.response_type & 0x7F) == xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            ++ownerChanges_;
        }
    }

    void DrainQueuedEvents() {
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_queued_event(connection_)}) {
            Note(*event);
        }
    }

    // The next event, or nullptr once the deadline has passed.
    XcbReply<xcb_generic_event_t> NextEvent(Clock::time_point deadline) {
        xcb_flush(connection_);
        for (;;) {
            if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                Note(*event);
                return XcbReply<xcb_generic_event_t>(event);
            }
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || xcb_connection_has_error(connection_) != 0) {
                return nullptr;
            }
            pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left));
        }
    }

    // A time the server stands for, taken from a property change on our own
    // window: owners refuse requests that are not newer than their copy.
    std::optional<xcb_timestamp_t> ServerTime(Clock::time_point deadline) {
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, propertyAtom_,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        while (const XcbReply<xcb_generic_event_t> event = NextEvent(deadline)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
                if (notify.atom == propertyAtom_ && notify.state == XCB_PROPERTY_NEW_VALUE) {
                    return notify.time;
                }
            }
        }
        return std::nullopt;
    }

    enum class Outcome { Text, Refused, NoAnswer };
    struct Answer {
        Outcome outcome = Outcome::NoAnswer;
        QString text;
    };

    // Asks the owner for the clipboard as `target` and reads what it sends,
    // in pieces if it sends it incrementally. Each piece is decoded as it
    // comes, so a long text is never held as bytes and as text at once.
    Answer Ask(xcb_atom_t target, QStringConverter::Encoding encoding, xcb_timestamp_t time,
               Clock::time_point deadline) {
        xcb_delete_property(connection_, window_, propertyAtom_);
        xcb_convert_selection(connection_, window_, clipboardAtom_, target, propertyAtom_, time);
        for (;;) {
            const XcbReply<xcb_generic_event_t> event = NextEvent(deadline);
            if (!event) {
                return {};
            }
            if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
                continue;
            }
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(*event);
            if (notify.requestor != window_ || notify.selection != clipboardAtom_ ||
                notify.time != time) {
                continue; // a late answer to an earlier request
            }
            if (notify.property == XCB_ATOM_NONE) {
                return {Outcome::Refused, {}};
            }
            // A byte-order mark the owner sends is part of its text.
            QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
            Answer answer{Outcome::Text, {}};
            QByteArray incr;
            xcb_atom_t type = XCB_ATOM_NONE;
            // The answer is text, unless it says it comes in pieces: its
            // value then is the least size of the text to come, in bytes.
            const bool read = ReadProperty(type, [&](QByteArrayView value) {
                if (type == incrAtom_) {
                    incr.append(value);
                } else {
                    AppendDecoded(decoder, value, answer.text);
                }
            });
            if (!read) {
                return {Outcome::Refused, {}};
            }
            if (type == incrAtom_) {
                if (incr.size() >= 4) {
                    std::uint32_t size = 0;
                    std::memcpy(&size, incr.constData(), sizeof size);
                    answer.text.reserve(std::min<qsizetype>(size, qsizetype{1} << 28));
                }
                if (!ReadIncrementally(decoder, answer.text)) {
                    return {};
                }
            }
            if (answer.text.endsWith(QChar(0))) {
                answer.text.chop(1); // some owners send C strings
            }
            return answer;
        }
    }

    // Hands the property's value to `take`, a part at a time, and deletes it
    // (which tells an owner sending in pieces to send the next one).
    template <class Take> bool ReadProperty(xcb_atom_t& type, Take take) {
        std::uint32_t offset = 0;
        for (;;) {
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 1, window_, propertyAtom_, XCB_GET_PROPERTY_TYPE_ANY,
                                 offset, kPropertyPieceUnits),
                nullptr));
            if (!reply) {
                return false;
            }
            type = reply->type;
            const int length = xcb_get_property_value_length(reply.get());
            take(QByteArrayView(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                length));
            if (reply->bytes_after == 0) {
                return true;
            }
            offset += static_cast<std::uint32_t>(length) / 4;
        }
    }

    // The pieces of a text sent incrementally, up to the empty one that ends
    // it, each decoded onto `text`. The owner has kOwnerTimeout for each.
    bool ReadIncrementally(QStringDecoder& decoder, QString& text) {
        for (;;) {
            const XcbReply<xcb_generic_event_t> event = NextEvent(Clock::now() + kOwnerTimeout);
            if (!event) {
                return false;
            }
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
                continue;
            }
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
            if (notify.window != window_ || notify.atom != propertyAtom_ ||
                notify.state != XCB_PROPERTY_NEW_VALUE) {
                continue;
            }
            qsizetype length = 0;
            xcb_atom_t type = XCB_ATOM_NONE;
            const bool read = ReadProperty(type, [&](QByteArrayView value) {
                length += value.size();
                AppendDecoded(decoder, value, text);
            });
            if (!read) {
                return false;
            }
            if (length == 0) {
                return true;
            }
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t clipboardAtom_ = XCB_ATOM_NONE;
    xcb_atom_t utf8StringAtom_ = XCB_ATOM_NONE;
    xcb_atom_t textPlainUtf8Atom_ = XCB_ATOM_NONE;
    xcb_atom_t incrAtom_ = XCB_ATOM_NONE;
    xcb_atom_t propertyAtom_ = XCB_ATOM_NONE;
    std::uint8_t xfixesFirstEvent_ = 0;
    std::uint64_t ownerChanges_ = 0;
    std::uint32_t ownIdBase_ = 0;
    std::uint32_t ownIdMask_ = 0;
    std::optional<std::uint64_t> deafChange_;
};

#endif

// The clipboard's text with its own line breaks.
QString ReadSystem(QClipboard* clipboard) {
#if defined(VARNOKU_HAVE_XCB_XFIXES)
    // Another program's copy is read here, with a bound on the wait; this
    // program's own (as the X server has it: Qt's idea can lag behind) is
    // left to Qt, which answers it from memory.
    if (X11ClipboardReader* reader = X11ClipboardReader::Instance()) {
        if (std::optional<QString> text = reader->Read()) {
            return std::move(*text);
        }
    }
#endif
    return clipboard->text(QClipboard::Clipboard);
}

} // namespace

QString GetText() {
    // Read afresh rather than kept: a manuscript on the clipboard would
    // otherwise be held twice for as long as it stays there. Readers keep
    // what they need per Generation().
    QString text = ReadSystem(SystemClipboard());
    ToCrLf(text);
    return text;
}

QString GetTextAsGiven() {
    return ReadSystem(SystemClipboard());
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
}

std::uint64_t Generation() {
    SystemClipboard();
    return Changes();
}

} // namespace forms::Clipboard
