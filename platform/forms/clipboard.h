#pragma once

// The system clipboard, text only.

#include <QString>
#include <cstdint>

namespace forms::Clipboard {

// The clipboard's text with CR LF line breaks, empty when it holds no text.
// Read afresh at every call, so a long text is not held twice. Under X11 the
// owner has about a second to answer (and to send each further piece of a
// long text); one that does not counts as holding no text until the
// clipboard changes, and is not asked again for the same copy.
QString GetText();

// The same text with the line breaks its owner gave it (LF, CR or CR LF), for
// a text box, which makes one line break of each: a paste of a long text
// then skips the conversion's copy.
QString GetTextAsGiven();

// Puts text on the clipboard in one step, with the platform's own line
// breaks; GetText then gives back the same text.
void SetText(const QString& text);

// A number that changes whenever the clipboard may hold another text: at
// every change announced by the system and at every SetText. Equal numbers
// mean GetText gives the same text, so a reader may keep what it worked out
// from the text instead of the text itself.
std::uint64_t Generation();

} // namespace forms::Clipboard
