// Another program on the display that takes the clipboard and answers for
// it badly, in one of these ways (the first argument):
//
//   latin1    answers every text request with STRING: Latin-1 "café ©"
//   format16  answers with UTF8_STRING "hiあ" as 16-bit data
//   endless   sends its text in pieces (INCR), 1 MB each, for as long as
//             they are taken
//   dribble   sends its text in pieces of 1 KB, one every 0.9 s, endlessly
//   twice     sends "one two three" in three pieces (INCR), writing each
//             piece twice, so the requestor hears of each piece twice
//   churn     takes the clipboard anew 5 times a second, answers nothing
//   storm     takes the clipboard anew 20,000 times a second; answers
//             "storm"
//   killer    destroys the window of the first request and never answers
//             it; answers later ones with "after"
//
// Says "ready" once it owns the clipboard and "request" at every request it
// receives, and keeps the clipboard until it is ended.
//
// Plain xcb, so nothing answers on its behalf.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <xcb/xcb.h>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;
using Clock = std::chrono::steady_clock;

xcb_connection_t* c = nullptr;
xcb_window_t window = XCB_WINDOW_NONE;
xcb_atom_t clipboard, targets, utf8, incr;

xcb_atom_t Atom(const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void Notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
}

void Answer(const xcb_selection_request_event_t& request, xcb_atom_t type, std::uint8_t format,
            const void* data, std::uint32_t units) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, request.property, type, format,
                        units, data);
    Notify(request, request.property);
}

bool AnswerTargets(const xcb_selection_request_event_t& request) {
    if (request.target != targets) {
        return false;
    }
    const xcb_atom_t offered[] = {targets, utf8, XCB_ATOM_STRING};
    Answer(request, XCB_ATOM_ATOM, 32, offered, 3);
    return true;
}

void Take() {
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
}

// A transfer in pieces under way: the requestor's window and property.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    bool waiting = false; // for the requestor to take the last piece
    Clock::time_point due;
};

} // namespace

int main(int argc, char* argv[]) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fputs("hostile_clipboard_owner: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    clipboard = Atom("CLIPBOARD");
    targets = Atom("TARGETS");
    utf8 = Atom("UTF8_STRING");
    incr = Atom("INCR");
    Take();
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    if (!owner || owner->owner != window) {
        std::fputs("hostile_clipboard_owner: could not take the clipboard\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    const std::string piece(mode == "endless" ? 1U << 20 : 1U << 10, 'a');
    const std::string_view twicePieces[] = {"one ", "two ", "three", ""};
    std::size_t twiceSent = 0;
    // Writes the next of the pieces of "twice", twice over.
    const auto sendTwice = [&](const Transfer& to) {
        const std::string_view next = twicePieces[std::min<std::size_t>(twiceSent++, 3)];
        for (int i = 0; i < 2; ++i) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, to.requestor, to.property, utf8, 8,
                                static_cast<std::uint32_t>(next.size()), next.data());
        }
        xcb_flush(c);
    };
    std::optional<Transfer> transfer;
    bool killed = false;
    const Clock::time_point start = Clock::now();
    std::uint64_t taken = 0;
    Clock::time_point nextChurn = start;

    for (;;) {
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        if (mode == "storm") {
            // As many takes as 20,000 a second come to since the start.
            const auto due = static_cast<std::uint64_t>(
                std::chrono::duration<double>(now - start).count() * 20000);
            for (; taken < due; ++taken) {
                Take();
            }
            xcb_flush(c);
            timeout = 1;
        } else if (mode == "churn") {
            if (now >= nextChurn) {
                Take();
                xcb_flush(c);
                nextChurn = now + std::chrono::milliseconds(200);
            }
            timeout = 20;
        } else if (transfer && !transfer->waiting && mode == "dribble") {
            if (now >= transfer->due) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor,
                                    transfer->property, utf8, 8,
                                    static_cast<std::uint32_t>(piece.size()), piece.data());
                xcb_flush(c);
                transfer->waiting = true;
            } else {
                timeout = 10;
            }
        }
        if (xcb_connection_has_error(c) != 0) {
            return 0;
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        xcb_flush(c);
        ::poll(&fd, 1, timeout);
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            const Reply<xcb_generic_event_t> event(raw);
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_PROPERTY_NOTIFY && transfer) {
                const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(*event);
                if (notify.window == transfer->requestor && notify.atom == transfer->property &&
                    notify.state == XCB_PROPERTY_DELETE) {
                    // The requestor took the last piece: the next one.
                    transfer->waiting = false;
                    transfer->due = Clock::now() + std::chrono::milliseconds(900);
                    if (mode == "endless") {
                        xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor,
                                            transfer->property, utf8, 8,
                                            static_cast<std::uint32_t>(piece.size()), piece.data());
                        xcb_flush(c);
                        transfer->waiting = true;
                    } else if (mode == "twice" && twiceSent < 4) {
                        sendTwice(*transfer);
                        transfer->waiting = true;
                    }
                }
                continue;
            }
            if (type != XCB_SELECTION_REQUEST) {
                continue;
            }
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(*event);
            std::puts("request");
            std::fflush(stdout);
            if (mode == "churn") {
                continue;
            }
            if (mode == "killer" && !killed) {
                killed = true;
                xcb_destroy_window(c, request.requestor);
                xcb_flush(c);
                continue;
            }
            if (AnswerTargets(request)) {
                continue;
            }
            if (mode == "latin1") {
                const char text[] = "caf\xe9 \xa9";
                Answer(request, XCB_ATOM_STRING, 8, text, sizeof text - 1);
            } else if (mode == "format16") {
                // "hiあ" in UTF-8, six bytes as three 16-bit units.
                const char text[] = "hi\xe3\x81\x82\0";
                Answer(request, utf8, 16, text, 3);
            } else if (mode == "endless" || mode == "dribble" || mode == "twice") {
                twiceSent = 0;
                const std::uint32_t size = 1U << 30;
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
                transfer = Transfer{request.requestor, request.property, true, Clock::now()};
                Answer(request, incr, 32, &size, 1);
            } else {
                const std::string_view text = mode == "storm" ? "storm" : "after";
                Answer(request, utf8, 8, text.data(), static_cast<std::uint32_t>(text.size()));
            }
        }
    }
}
