#include "platform/x11/clipboard_reader.h"

#include "platform/program.h"
#include "platform/text/utf8.h"
#include "platform/x11/display_name.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace platform::x11 {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

using Clock = std::chrono::steady_clock;

// The largest part of a property asked for at once, in 32-bit units.
constexpr std::uint32_t kPieceUnits = 1U << 20;
// The most atoms of a TARGETS answer looked at.
constexpr std::uint32_t kTargetUnits = 1024;
// Owners that left a request unanswered, remembered until they answer one.
constexpr std::size_t kUnansweredKept = 16;
// A text this long leaves memory to give back to the system.
constexpr qsizetype kLongText = qsizetype{1} << 20;
// A busy cursor shows once a wait has lasted this long.
constexpr std::chrono::milliseconds kBusyAfter{100};

// Decodes `bytes` onto the end of `text`, in the room the text has or grows
// to, so that no decoded copy of a long piece is made on the way. UTF-8 goes
// through `quick` (when given) as long as it decodes all, the decoder takes
// the rest.
void AppendDecoded(QStringDecoder& decoder, platform::Utf8Pieces* quick, QByteArrayView bytes,
                   QString& text) {
    const qsizetype size = text.size();
    // Room for what a quick decoder carries over from the piece before, too.
    const qsizetype needed = size + decoder.requiredSpace(bytes.size()) + 3;
    if (needed > text.capacity()) {
        text.reserve(std::max(
            needed, std::min(text.capacity() * 2, ClipboardReader::kMaxUnits + bytes.size())));
    }
    // The characters resize adds are left as they are, to be written over.
    text.resize(needed);
    QChar* end = text.data() + size;
    if (quick != nullptr) {
        const platform::Utf8Pieces::Decoded decoded =
            quick->Decode({bytes.data(), static_cast<std::size_t>(bytes.size())},
                          reinterpret_cast<char16_t*>(end));
        end += decoded.units;
        if (!decoded.carried.empty()) {
            end = decoder.appendToBuffer(
                end, QByteArrayView(decoded.carried.data(),
                                    static_cast<qsizetype>(decoded.carried.size())));
        }
        bytes = QByteArrayView(decoded.rest.data(), static_cast<qsizetype>(decoded.rest.size()));
    }
    if (!bytes.isEmpty()) {
        end = decoder.appendToBuffer(end, bytes);
    }
    text.truncate(end - text.constData());
}

// A read's step: waiting for a server time, for the answer to TARGETS, for
// the text, for its next piece.
enum class Step { Time, Targets, Text, Pieces };

// A read under way.
struct Read {
    Step step = Step::Time;
    std::uint32_t client = 0;
    xcb_window_t owner = XCB_WINDOW_NONE;
    xcb_timestamp_t time = 0;
    xcb_atom_t property = XCB_ATOM_NONE;
    xcb_atom_t asked = XCB_ATOM_NONE;
    // The forms of text still to ask for, best first.
    std::vector<xcb_atom_t> targets;
    Clock::time_point start;
    Clock::time_point heard;
    std::optional<QStringDecoder> decoder;
    // UTF-8, decoded quickly while it can be.
    std::optional<platform::Utf8Pieces> quick;
    QString text;
    qsizetype bytes = 0;
    int restarts = 0;
    bool ownerLeft = false;
};

// An owner that left a request unanswered: a client, known by the window it
// owned the clipboard with, whose end we hear of (the server gives a new
// client the ids of one that has gone).
struct Unanswered {
    std::uint32_t client;
    xcb_window_t window;
    xcb_timestamp_t time;
};

} // namespace

// The connection, its window and the read under way.
//
// A read is a chain of steps, each started by an event on the connection:
// a property change on our window gives a server time to ask with; the
// owner's answer to TARGETS says which form of text to ask for; its answer
// to that is the text, whole or in pieces (INCR). The socket notifier drives
// it from the event loop, Wait drives it by itself, and a timer ends it when
// the owner has been silent too long or the whole read has.
class ClipboardReader::Connection {
public:
    static std::unique_ptr<Connection> Open(ClipboardReader* reader) {
        xcb_connection_t* c = xcb_connect(QtDisplayName(), nullptr);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return nullptr;
        }
        std::unique_ptr<Connection> connection(new Connection(c));
        if (!connection->Init(reader)) {
            return nullptr;
        }
        return connection;
    }

    ~Connection() {
        notifier_.reset();
        xcb_disconnect(c_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::uint64_t Changes() const { return changes_; }

    void SetListener(std::function<void(const Answer&)> listener) {
        listener_ = std::move(listener);
    }

    std::optional<Answer> Request() {
        if (read_) {
            return std::nullopt;
        }
        if (xcb_connection_has_error(c_) != 0) {
            return Answer{Outcome::NoText, {}};
        }
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
        // The reply comes after every event the server sent before it.
        Pump();
        if (!owner || owner->owner == XCB_WINDOW_NONE) {
            return Answer{Outcome::NoText, {}};
        }
        // Windows of one client share the bits outside the server's mask.
        const std::uint32_t client = owner->owner & ~idMask_;
        if (client == qtIdBase_) {
            return Answer{Outcome::Own, {}};
        }
        if (std::any_of(unanswered_.begin(), unanswered_.end(),
                        [client](const Unanswered& u) { return u.client == client; })) {
            return Answer{Outcome::NoAnswer, {}};
        }
        Start(client, owner->owner, Clock::now());
        return std::nullopt;
    }

    Answer Wait() {
        if (read_) {
            // A read under way may be of a copy the clipboard no longer
            // holds (this program's own copy may have come since).
            const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
                c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
            Pump();
            if (read_ && (!owner || owner->owner != read_->owner)) {
                Finish(Outcome::NoAnswer, false);
            }
        }
        if (!read_) {
            if (std::optional<Answer> answer = Request()) {
                return std::move(*answer);
            }
        }
        waiting_ = true;
        const Clock::time_point began = Clock::now();
        bool busy = false;
        while (read_) {
            Pump();
            if (!read_) {
                break;
            }
            const Clock::time_point now = Clock::now();
            if (now >= Deadline()) {
                Finish(Outcome::NoAnswer, true);
                break;
            }
            if (!busy && now - began >= kBusyAfter) {
                busy = true;
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                if (qtConnection_ != nullptr) {
                    xcb_flush(qtConnection_);
                }
            }
            const Clock::time_point until =
                busy ? Deadline() : std::min(Deadline(), began + kBusyAfter);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::max<long long>(left, 1)));
        }
        waiting_ = false;
        Pump(); // what came with the last replies
        if (busy) {
            QGuiApplication::restoreOverrideCursor();
        }
        Answer answer = done_ ? std::move(*done_) : Answer{Outcome::NoAnswer, {}};
        done_.reset();
        return answer;
    }

private:
    explicit Connection(xcb_connection_t* c) : c_(c) {}

    bool Init(ClipboardReader* reader) {
        clipboard_ = InternAtom("CLIPBOARD");
        targets_ = InternAtom("TARGETS");
        utf8_ = InternAtom("UTF8_STRING");
        textPlainUtf8_ = InternAtom("text/plain;charset=utf-8");
        textPlain_ = InternAtom("text/plain");
        incr_ = InternAtom("INCR");
        timeProperty_ = InternAtom("VARNOKU_CLIPBOARD_TIME");
        for (std::size_t i = 0; i < properties_.size(); ++i) {
            const std::string name = "VARNOKU_CLIPBOARD_" + std::to_string(i);
            properties_[i] = InternAtom(name.c_str());
        }
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (xfixes == nullptr || xfixes->present == 0) {
            return false;
        }
        xfixesFirstEvent_ = xfixes->first_event;
        const XcbReply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 1, 0), nullptr));
        if (!version || clipboard_ == XCB_ATOM_NONE || timeProperty_ == XCB_ATOM_NONE) {
            return false;
        }
        const xcb_setup_t* setup = xcb_get_setup(c_);
        idMask_ = setup->resource_id_mask;
        // The windows of Qt's own connection: their ids share its base.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 == nullptr || x11->connection() == nullptr) {
            return false;
        }
        qtConnection_ = x11->connection();
        qtIdBase_ = xcb_get_setup(qtConnection_)->resource_id_base;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
        root_ = screen->root;
        visual_ = screen->root_visual;
        CreateWindow();
        if (xcb_connection_has_error(c_) != 0) {
            return false;
        }
        notifier_ =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, reader, [this] { Pump(); });
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, reader, [this] { Pump(); });
        Pump();
        return true;
    }

    xcb_atom_t InternAtom(const char* name) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The window the owners answer on, which also hears of every change of
    // owner and of its own end (another client may destroy it).
    void CreateWindow() {
        window_ = xcb_generate_id(c_);
        const std::uint32_t events =
            XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, visual_, XCB_CW_EVENT_MASK, &events);
        xcb_xfixes_select_selection_input(
            c_, window_, clipboard_,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c_);
    }

    // Another client destroyed the window: a new one, and the read under way
    // asked again on it, within the same bounds.
    void Recreate() {
        CreateWindow();
        ++changes_; // a change may have gone unseen meanwhile
        if (read_) {
            if (++read_->restarts > 3) {
                Finish(Outcome::NoAnswer, false);
            } else {
                const Read old = std::move(*read_);
                read_.reset();
                Start(old.client, old.owner, old.start);
                read_->restarts = old.restarts;
            }
        }
    }

    void Start(std::uint32_t client, xcb_window_t owner, Clock::time_point start) {
        read_.emplace();
        read_->client = client;
        read_->owner = owner;
        read_->start = start;
        read_->heard = Clock::now();
        read_->property = properties_[nextProperty_++ % properties_.size()];
        // A time the server stands for, from a property change on our own
        // window: owners refuse requests that are not newer than their copy.
        xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, timeProperty_, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(c_);
        ArmTimer();
    }

    Clock::time_point Deadline() const {
        return std::min(read_->heard + std::chrono::milliseconds(kSilenceMs),
                        read_->start + std::chrono::milliseconds(kReadMs));
    }

    void ArmTimer() {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(Deadline() - Clock::now()).count();
        timer_.start(static_cast<int>(std::max<long long>(left, 1)));
    }

    void Heard() {
        read_->heard = Clock::now();
        ArmTimer();
    }

    // Handles every event that has come, then ends a read past its bounds.
    void Pump() {
        for (;;) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
                const XcbReply<xcb_generic_event_t> event(raw);
                Handle(*event);
            }
            if (read_ && (xcb_connection_has_error(c_) != 0 || Clock::now() >= Deadline())) {
                // Events that came meanwhile are handled in the next round.
                Finish(Outcome::NoAnswer, xcb_connection_has_error(c_) == 0);
                continue;
            }
            break;
        }
        if (xcb_connection_has_error(c_) != 0 && notifier_) {
            notifier_->setEnabled(false);
        }
    }

    void Handle(const xcb_generic_event_t& event) {
        const std::uint8_t type = event.response_type & 0x7F;
        if (type == 0) {
            const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
            if (error.error_code == XCB_WINDOW && error.resource_id == window_) {
                Recreate();
            } else if (error.error_code == XCB_WINDOW) {
                Forget(error.resource_id);
            }
            return;
        }
        if (type == xfixesFirstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
            ++changes_;
            const auto& change =
                reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
            if (read_ && change.selection == clipboard_) {
                if (change.subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
                    // Its window or its client has gone: no answer comes.
                    Finish(Outcome::NoAnswer, false);
                } else if (change.owner != read_->owner) {
                    read_->ownerLeft = true;
                }
            }
            return;
        }
        switch (type) {
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window =
                reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
            if (window == window_) {
                Recreate();
            } else {
                Forget(window);
            }
            return;
        }
        case XCB_PROPERTY_NOTIFY:
            OnProperty(reinterpret_cast<const xcb_property_notify_event_t&>(event));
            return;
        case XCB_SELECTION_NOTIFY:
            OnSelection(reinterpret_cast<const xcb_selection_notify_event_t&>(event));
            return;
        default:
            return;
        }
    }

    void OnProperty(const xcb_property_notify_event_t& notify) {
        if (!read_ || notify.window != window_ || notify.state != XCB_PROPERTY_NEW_VALUE) {
            return;
        }
        if (read_->step == Step::Time && notify.atom == timeProperty_) {
            read_->time = notify.time;
            read_->step = Step::Targets;
            Ask(targets_);
        } else if (read_->step == Step::Pieces && notify.atom == read_->property) {
            Heard();
            ReadPiece();
        }
    }

    void OnSelection(const xcb_selection_notify_event_t& notify) {
        if (notify.requestor != window_ || notify.selection != clipboard_) {
            return;
        }
        const bool ours = read_ && (read_->step == Step::Targets || read_->step == Step::Text) &&
                          notify.time == read_->time && notify.target == read_->asked &&
                          (notify.property == XCB_ATOM_NONE || notify.property == read_->property);
        if (!ours) {
            // A late answer: its owner answers after all, and is asked again.
            std::erase_if(unanswered_,
                          [&notify](const Unanswered& u) { return u.time == notify.time; });
            return;
        }
        Heard();
        if (read_->step == Step::Targets) {
            read_->targets = notify.property == XCB_ATOM_NONE
                                 ? std::vector<xcb_atom_t>{utf8_, XCB_ATOM_STRING}
                                 : OfferedTextTargets();
            AskNext();
        } else if (notify.property == XCB_ATOM_NONE) {
            AskNext();
        } else {
            ReadAnswer();
        }
    }

    void Ask(xcb_atom_t target) {
        read_->asked = target;
        xcb_delete_property(c_, window_, read_->property);
        xcb_convert_selection(c_, window_, clipboard_, target, read_->property, read_->time);
        xcb_flush(c_);
    }

    // The next form of text the owner may give, or the end: it has none.
    void AskNext() {
        if (read_->targets.empty()) {
            Finish(Outcome::NoText, false);
            return;
        }
        read_->step = Step::Text;
        const xcb_atom_t target = read_->targets.front();
        read_->targets.erase(read_->targets.begin());
        Ask(target);
    }

    // Up to `units` 32-bit units of the answer's property from `offset` on;
    // the property is deleted once its last part has been read, which tells
    // an owner sending in pieces to send the next.
    XcbReply<xcb_get_property_reply_t> TakeProperty(std::uint32_t offset, std::uint32_t units) {
        return XcbReply<xcb_get_property_reply_t>(
            xcb_get_property_reply(c_,
                                   xcb_get_property(c_, 1, window_, read_->property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, offset, units),
                                   nullptr));
    }

    // The forms of text the answer to TARGETS offers, best first; without a
    // list of atoms in it, the two any owner of text understands.
    std::vector<xcb_atom_t> OfferedTextTargets() {
        const XcbReply<xcb_get_property_reply_t> reply = TakeProperty(0, kTargetUnits);
        if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
            xcb_delete_property(c_, window_, read_->property);
            return {utf8_, XCB_ATOM_STRING};
        }
        const auto* offered = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const auto* end = offered + xcb_get_property_value_length(reply.get()) / 4;
        std::vector<xcb_atom_t> targets;
        for (const xcb_atom_t target :
             {utf8_, textPlainUtf8_, xcb_atom_t{XCB_ATOM_STRING}, textPlain_}) {
            if (target != XCB_ATOM_NONE && std::find(offered, end, target) != end) {
                targets.push_back(target);
            }
        }
        return targets;
    }

    // How a property of `type` and `format` holds text, if it does: the
    // type decides, whatever was asked for. Plain text/plain is taken as
    // UTF-8, as the programs that offer it write it.
    std::optional<QStringConverter::Encoding> EncodingOf(xcb_atom_t type,
                                                         std::uint8_t format) const {
        if (format != 8) {
            return std::nullopt;
        }
        if (type == utf8_ || type == textPlainUtf8_ || type == textPlain_) {
            return QStringConverter::Utf8;
        }
        if (type == XCB_ATOM_STRING) {
            return QStringConverter::Latin1;
        }
        return std::nullopt;
    }

    // Reads the answer's property part by part into the text. `start` is
    // given the first part and says whether to decode it (having ended the
    // read or moved it on itself when not); true once the last part is in.
    template <typename Start> bool TakeWholeProperty(Start start) {
        std::uint32_t offset = 0;
        for (bool first = true;; first = false) {
            const XcbReply<xcb_get_property_reply_t> reply = TakeProperty(offset, kPieceUnits);
            if (!reply) {
                Finish(Outcome::NoAnswer, true);
                return false;
            }
            const QByteArrayView value(
                static_cast<const char*>(xcb_get_property_value(reply.get())),
                xcb_get_property_value_length(reply.get()));
            if (first && !start(*reply, value)) {
                return false;
            }
            if (!Take(value)) {
                return false;
            }
            if (reply->bytes_after == 0) {
                return true;
            }
            offset += static_cast<std::uint32_t>(value.size()) / 4;
        }
    }

    // The owner's answer: the text, or word that it comes in pieces.
    void ReadAnswer() {
        const bool whole =
            TakeWholeProperty([this](const xcb_get_property_reply_t& reply, QByteArrayView value) {
                if (reply.type == incr_) {
                    // Its value is the least size of the text to come, in
                    // bytes: room for that many units, within the bound.
                    if (value.size() >= 4) {
                        std::uint32_t size = 0;
                        std::memcpy(&size, value.data(), sizeof size);
                        read_->text.reserve(std::min<qsizetype>(size, kMaxUnits));
                    }
                    // Reading it deleted it, which asks for the first piece.
                    // Deleting it again could delete that piece unread.
                    xcb_flush(c_);
                    read_->step = Step::Pieces;
                    return false;
                }
                const std::optional<QStringConverter::Encoding> encoding =
                    EncodingOf(reply.type, reply.format);
                if (!encoding) {
                    // Not text, whatever it was asked for: the next form.
                    xcb_delete_property(c_, window_, read_->property);
                    AskNext();
                    return false;
                }
                // A byte-order mark the owner sends is part of its text.
                StartDecoding(*encoding);
                return true;
            });
        if (whole) {
            Finish(Outcome::Text, false);
        }
    }

    // One piece of a text sent in pieces; an empty one ends it.
    void ReadPiece() {
        const bool whole =
            TakeWholeProperty([this](const xcb_get_property_reply_t& reply, QByteArrayView value) {
                if (reply.type == XCB_ATOM_NONE) {
                    // No property: the news of a piece already taken.
                    return false;
                }
                if (value.isEmpty() && reply.bytes_after == 0) {
                    Finish(read_->decoder ? Outcome::Text : Outcome::NoText, false);
                    return false;
                }
                const std::optional<QStringConverter::Encoding> encoding =
                    EncodingOf(reply.type, reply.format);
                if (!encoding) {
                    Finish(Outcome::NoText, false);
                    return false;
                }
                if (!read_->decoder) {
                    StartDecoding(*encoding);
                }
                return true;
            });
        if (whole) {
            // The property is gone: the owner may send the next piece.
            xcb_flush(c_);
        }
    }

    // The text comes in `encoding`; a byte-order mark the owner sends is
    // part of it.
    void StartDecoding(QStringConverter::Encoding encoding) {
        read_->decoder.emplace(encoding, QStringConverter::Flag::ConvertInitialBom);
        if (encoding == QStringConverter::Utf8) {
            read_->quick.emplace();
        }
    }

    // Decodes a part of the text; false, and the read ended, past the bound.
    bool Take(QByteArrayView bytes) {
        read_->bytes += bytes.size();
        if (read_->bytes > kMaxBytes || read_->text.size() + bytes.size() > kMaxUnits) {
            Finish(Outcome::NoAnswer, true);
            return false;
        }
        AppendDecoded(*read_->decoder, read_->quick ? &*read_->quick : nullptr, bytes, read_->text);
        return true;
    }

    // An owner whose window has gone is asked again, whoever has its ids.
    void Forget(xcb_window_t window) {
        std::erase_if(unanswered_, [window](const Unanswered& u) { return u.window == window; });
    }

    // Ends the read; its answer goes to the listener, and to Wait.
    // `blame`: the owner did not answer as it should, so it is not asked
    // again until it answers something.
    void Finish(Outcome outcome, bool blame) {
        timer_.stop();
        Read read = std::move(*read_);
        read_.reset();
        // Before it has a time to ask with, no owner has been asked; one
        // that has handed the clipboard on meanwhile is not blamed (another
        // client may have its ids by now).
        if (outcome == Outcome::NoAnswer && blame && read.step != Step::Time && !read.ownerLeft) {
            if (unanswered_.size() >= kUnansweredKept) {
                unanswered_.erase(unanswered_.begin());
            }
            unanswered_.push_back({read.client, read.owner, read.time});
            // Its window's end (its client's, at the latest) is heard of.
            const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c_, read.owner, XCB_CW_EVENT_MASK, &events);
            xcb_flush(c_);
        }
        Answer answer{outcome, {}};
        if (outcome == Outcome::Text) {
            answer.text = std::move(read.text);
            if (answer.text.endsWith(QChar(0))) {
                answer.text.chop(1); // some owners send C strings
            }
        }
        // A long text read in vain is given back at once.
        const bool wasLong = read.text.capacity() >= kLongText;
        read = Read();
        if (wasLong) {
            platform::ReturnFreedMemory();
        }
        done_ = std::move(answer);
        if (listener_) {
            listener_(*done_);
        }
        if (!waiting_) {
            done_.reset();
        }
    }

    xcb_connection_t* c_;
    xcb_connection_t* qtConnection_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_visualid_t visual_ = 0;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    xcb_atom_t textPlainUtf8_ = XCB_ATOM_NONE;
    xcb_atom_t textPlain_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    xcb_atom_t timeProperty_ = XCB_ATOM_NONE;
    // Each read answers into the next of these, so that a late answer to an
    // earlier one cannot be taken for its own.
    std::array<xcb_atom_t, 4> properties_{};
    std::size_t nextProperty_ = 0;
    std::uint8_t xfixesFirstEvent_ = 0;
    std::uint32_t idMask_ = 0;
    std::uint32_t qtIdBase_ = 0;
    std::uint64_t changes_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer timer_;
    std::optional<Read> read_;
    std::optional<Answer> done_;
    bool waiting_ = false;
    std::vector<Unanswered> unanswered_;
    std::function<void(const Answer&)> listener_;
};

ClipboardReader* ClipboardReader::Instance() {
    static bool tried = false;
    static QPointer<ClipboardReader> reader;
    if (!tried && qGuiApp != nullptr) {
        tried = true;
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // Made before its connection, whose notifier and timer answer to
            // it; it goes with the application.
            auto* made = new ClipboardReader(nullptr);
            made->connection_ = Connection::Open(made);
            if (made->connection_) {
                made->setParent(qGuiApp);
                reader = made;
            } else {
                delete made;
            }
        }
    }
    return reader.data();
}

ClipboardReader::ClipboardReader(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

ClipboardReader::~ClipboardReader() = default;

std::uint64_t ClipboardReader::Changes() const {
    return connection_->Changes();
}

void ClipboardReader::SetListener(std::function<void(const Answer&)> listener) {
    connection_->SetListener(std::move(listener));
}

std::optional<ClipboardReader::Answer> ClipboardReader::Request() {
    return connection_->Request();
}

ClipboardReader::Answer ClipboardReader::Wait() {
    return connection_->Wait();
}

} // namespace platform::x11
