#pragma once

// The system clipboard, text only.

#include <QString>

namespace forms::Clipboard {

// The clipboard's text with CR LF line breaks, empty when it holds no text.
// The text last read is kept until the system announces a clipboard change,
// so asking again does not wait on the program that owns the clipboard.
QString GetText();

// Puts text on the clipboard in one step, with the platform's own line
// breaks; GetText then gives back the same text.
void SetText(const QString& text);

} // namespace forms::Clipboard
