#pragma once

// The system clipboard, text only.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace forms::Clipboard {

// The clipboard's text with CR LF line breaks, as a text box holds it once
// pasted (a paragraph separator or a frame mark is a line break there too);
// empty when it holds no text. Read afresh at every call, so a long text is
// not held twice. Under X11 another program's text is read within bounds in
// time (about a second of silence, a few seconds in all) and size; an owner
// that leaves a request unanswered counts as holding no text, and is not
// asked again until it answers something.
QString GetText();

// The text to paste, with the line breaks its owner gave it (a text box
// makes one line break of each LF, CR, CR LF), so that a paste of a long
// text skips the conversion's copy. Waits with a busy cursor while another
// program's text comes. Nothing when its owner did not answer in time: a
// paste then leaves the text as it is.
std::optional<QString> GetTextAsGiven();

// GetText for a reader that must not wait: `take` gets the text at once
// when it is at hand, otherwise later from the event loop, once its owner
// has answered or the wait is over (an empty text then), unless `context`
// is gone by then. Every call made while one read is under way is answered
// by that read.
void RequestText(QObject* context, std::function<void(const QString& text)> take);

// Whether there is text to paste. Known without reading when a read or a
// SetText of the clipboard's present text has seen it (the status of a
// window that reports on the clipboard reads it at each change), so asking
// before a paste does not bring a long text over twice; read as GetText
// reads it otherwise.
bool HasText();

// Puts text on the clipboard in one step, with the platform's own line
// breaks; GetText then gives back the same text.
void SetText(const QString& text);

// Whether the clipboard still holds the text of this program's last SetText:
// nothing has changed it since, in this program or another.
bool HoldsSetText();

// A number that changes whenever the clipboard may hold another text: at
// every change announced by the system and at every SetText. Equal numbers
// mean GetText gives the same text, so a reader may keep what it worked out
// from the text instead of the text itself.
std::uint64_t Generation();

} // namespace forms::Clipboard
