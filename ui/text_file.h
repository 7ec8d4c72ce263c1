#pragma once

// A text file's bytes as text: the encoding a byte-order mark names, else
// UTF-8 when the bytes are valid UTF-8, else code page 932; or the encoding
// the user names. Line breaks are made CR LF, as the text box holds them,
// whether the file writes them LF, CR or CR LF; so are the paragraph
// separator U+2029 and U+FDD0 and U+FDD1, which the box takes as line breaks
// too.

#include "count/report.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>

namespace ui {

enum class TextEncoding { Utf8, Cp932, Utf16Le, Utf16Be };

// "utf-8", "cp932", "utf-16le", "utf-16be".
QString EncodingName(TextEncoding encoding);
// The encoding a name stands for (the names above, any case; "shift_jis",
// "sjis" and "windows-31j" for code page 932); none for any other name.
std::optional<TextEncoding> EncodingNamed(const QString& name);

struct DecodedText {
    bool ok = false;
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false; // the file started with one (not in `text`)
    QString text;               // line breaks CR LF
    QString error;              // why it could not be decoded, when !ok
};

// Decodes `bytes`. A forced encoding decodes every file that way, a
// byte-order mark of that same encoding skipped; bytes that encoding cannot
// decode (malformed UTF-8, a code page 932 byte pair with no character, an
// odd number of UTF-16 bytes) make it fail. Guessing, bytes that are neither
// UTF-8 nor code page 932 fail too.
DecodedText DecodeTextFile(QByteArrayView bytes, std::optional<TextEncoding> forced = std::nullopt);

struct MeasuredText {
    bool ok = false;
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;
    count::Counts counts; // count::Measure of DecodeTextFile's text
    QString error;
};

// What count::Measure gives for the text DecodeTextFile makes of the rest of
// `device`, and the same encoding, BOM and errors, without holding the text:
// UTF-8 is read and measured `pieceBytes` at a time. A sequential device
// (standard input) is read whole first.
MeasuredText MeasureTextFile(QIODevice& device, std::optional<TextEncoding> forced = std::nullopt,
                             qsizetype pieceBytes = qsizetype{1} << 20);

// Decodes strict UTF-8 (no overlong form, no surrogate, nothing beyond
// U+10FFFF, no sequence cut off at the end) into `out`, which has room for
// bytes.size() units: the units written, or none at the first malformed byte.
std::optional<std::size_t> DecodeUtf8(std::string_view bytes, char16_t* out) noexcept;

// `text` with every LF, CR, CR LF, U+2029, U+FDD0 and U+FDD1 made CR LF.
QString WithCrLf(const QString& text);

} // namespace ui
