#pragma once

// Where the clipboard's text comes from: Qt's clipboard, or, where the
// program is built for X11, a reader of its own that never waits long on
// another program and falls back on Qt when the program runs elsewhere. The
// text comes with the line breaks its owner gave it.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace forms::system_clipboard {

// The text, waiting (within bounds, with a busy cursor) while another
// program's comes; nothing when its owner did not answer in time.
std::optional<QString> Read();

// The text at once when it is at hand. Otherwise nothing, and `later` gets
// it from the event loop once its owner has answered or the wait is over
// (an empty text then); a read asked for while another is under way is
// answered by that one.
std::optional<QString> Request(std::function<void(const QString& text)> later);

// How many times the clipboard changed hands as heard besides Qt's own
// announcements (none where Qt hears everything).
std::uint64_t ChangesBesidesQt();

} // namespace forms::system_clipboard
