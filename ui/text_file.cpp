/*
 * Turns a text file's bytes into a QString, and measures files as count::Measure would measure
 * their text with every line break made CR LF. DecodeTextFile takes the encoding from the caller
 * if given, else from a byte-order mark, else tries UTF-8 and then code page 932, and passes the
 * result through WithCrLf. MeasureTextFile streams UTF-8 from a seekable device in pieces: Utf8Cut
 * splits them, DecodeUtf8 decodes them and PieceCounter counts them. Any other encoding, or a
 * sequential device, is read whole and goes through DecodeTextFile and count::Measure instead.
 */
#include "ui/text_file.h"

#include "platform/qtext.h"
#include "platform/text/cp932.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ui {
namespace {

// Besides LF and CR, what starts a new line where the text box takes a text
// in: the paragraph separator and the two marks its document keeps for
// frames.
bool IsOtherBreak(char16_t c) {
    return c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Code page 932 has no byte-order mark here: its empty view never matches in StartsWith, so a
// forced CP932 decode strips nothing.
std::string_view Bom(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return kUtf8Bom;
    case TextEncoding::Utf16Le:
        return kUtf16LeBom;
    case TextEncoding::Utf16Be:
        return kUtf16BeBom;
    case TextEncoding::Cp932:
        break;
    }
    return {};
}

bool StartsWith(std::string_view bytes, std::string_view start) {
    return !start.empty() && bytes.substr(0, start.size()) == start;
}

std::optional<QString> Utf8(std::string_view bytes) {
    // Never more units than bytes; a BOM is already cut off, and one further
    // on is a character of the text.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    // Fails on the first malformed sequence; on success the string is cut to the units written.
    const std::optional<std::size_t> units =
        DecodeUtf8(bytes, reinterpret_cast<char16_t*>(text.data()));
    if (!units) {
        return std::nullopt;
    }
    text.truncate(static_cast<qsizetype>(*units));
    return text;
}

std::optional<QString> Cp932(std::string_view bytes) {
    std::u16string text = platform::Cp932Decode(bytes);
    // Code page 932 holds no U+FFFD: each one stands for bytes with no
    // character.
    if (text.find(u'\uFFFD') != std::u16string::npos) {
        return std::nullopt;
    }
    return platform::ToQString(text);
}

// Odd byte counts are rejected; each pair of bytes becomes one unit in the given order, e.g.
// little-endian 0x41, 0x00 gives U+0041.
std::optional<QString> Utf16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned first = in[i];
        const unsigned second = in[i + 1];
        *out++ =
            static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
    }
    return text;
}

std::optional<QString> Decode(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return Utf8(bytes);
    case TextEncoding::Cp932:
        return Cp932(bytes);
    case TextEncoding::Utf16Le:
        return Utf16(bytes, true);
    case TextEncoding::Utf16Be:
        return Utf16(bytes, false);
    }
    return std::nullopt;
}

// Measures a text given piece by piece as Measure would measure it with its
// line breaks made CR LF: every break but CR LF itself is one unit, one byte,
// that becomes two.
class PieceCounter {
public:
    void Add(std::u16string_view piece) {
        if (piece.empty()) {
            return;
        }
        counts_.characters += static_cast<std::int64_t>(piece.size());
        counts_.bytes += platform::Cp932ByteLength(piece);
        // Every LF, CR and other break is lone but those of a CR LF pair:
        // counted without a branch, so the loop runs over the whole piece at
        // the speed of the memory.
        const std::size_t size = piece.size();
        const char16_t* units = piece.data();
        std::int64_t breaks = 0;
        // A CR ending the previous piece pairs with an LF starting this one. Example: "a\r" then
        // "\nb": the first piece has one break and no pair, so lone is 1 and afterCr_ becomes
        // true. The second has one break and one pair, so lone is -1, taking back the earlier
        // extra unit and byte, since one CR LF adds none.
        std::int64_t pairs = afterCr_ && units[0] == u'\n' ? 1 : 0;
        for (std::size_t i = 0; i < size; ++i) {
            const char16_t c = units[i];
            breaks += static_cast<int>(c == u'\n') + static_cast<int>(c == u'\r') +
                      static_cast<int>(IsOtherBreak(c));
        }
        for (std::size_t i = 0; i + 1 < size; ++i) {
            pairs += static_cast<int>(units[i] == u'\r') & static_cast<int>(units[i + 1] == u'\n');
        }
        afterCr_ = units[size - 1] == u'\r';
        const std::int64_t lone = breaks - 2 * pairs;
        counts_.characters += lone;
        counts_.bytes += lone;
    }

    count::Counts Finish() const { return counts_; }

private:
    count::Counts counts_;
    bool afterCr_ = false;
};

// Where to end a piece of UTF-8 within bytes[0, end) so that no character is
// split: before the lead byte of a last, possibly incomplete, sequence.
// Malformed bytes are cut anywhere; the decoder finds them all the same.
std::size_t Utf8Cut(std::string_view bytes) {
    // Steps back over at most three continuation bytes. Example: a piece ending in a three-byte
    // lead and one continuation byte is cut two bytes early, before the lead. A complete sequence
    // of two or three bytes is held back the same way and decoded with the next read. A piece
    // ending in ASCII, or in three continuation bytes with no lead, is kept whole.
    std::size_t cut = bytes.size();
    for (int back = 0; back < 3 && cut > 0; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[cut - 1]);
        if ((byte & 0xC0) != 0x80) {
            return byte >= 0xC0 ? cut - 1 : bytes.size();
        }
        --cut;
    }
    return bytes.size();
}

} // namespace

QString EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("utf-8");
    case TextEncoding::Cp932:
        return QStringLiteral("cp932");
    case TextEncoding::Utf16Le:
        return QStringLiteral("utf-16le");
    case TextEncoding::Utf16Be:
        return QStringLiteral("utf-16be");
    }
    return {};
}

// Matches case-insensitively against the names EncodingName gives, then a few common aliases;
// anything else is nullopt.
std::optional<TextEncoding> EncodingNamed(const QString& name) {
    const QString key = name.toLower();
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Cp932, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (key == EncodingName(encoding)) {
            return encoding;
        }
    }
    if (key == QStringLiteral("utf8")) {
        return TextEncoding::Utf8;
    }
    if (key == QStringLiteral("shift_jis") || key == QStringLiteral("sjis") ||
        key == QStringLiteral("windows-31j")) {
        return TextEncoding::Cp932;
    }
    return std::nullopt;
}

// With an encoding given, a matching byte-order mark is noted and cut off before decoding; any
// failure reports that encoding by name.
DecodedText DecodeTextFile(QByteArrayView view, std::optional<TextEncoding> forced) {
    std::string_view bytes(view.data(), static_cast<std::size_t>(view.size()));
    DecodedText decoded;
    if (forced) {
        decoded.encoding = *forced;
        if (StartsWith(bytes, Bom(*forced))) {
            decoded.byteOrderMark = true;
            bytes.remove_prefix(Bom(*forced).size());
        }
        std::optional<QString> text = Decode(bytes, *forced);
        if (!text) {
            decoded.error = QStringLiteral("not valid %1").arg(EncodingName(*forced));
            return decoded;
        }
        decoded.ok = true;
        decoded.text = WithCrLf(*text);
        return decoded;
    }
    // Without one, a byte-order mark decides: the call repeats with that encoding forced, on the
    // whole view, so the mark is found again and cut off.
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (StartsWith(bytes, Bom(encoding))) {
            return DecodeTextFile(view, encoding);
        }
    }
    // With no mark, valid UTF-8 wins, else code page 932. encoding is set to Cp932 before that
    // attempt, so the result names it even when that also fails.
    if (std::optional<QString> text = Utf8(bytes)) {
        decoded.ok = true;
        decoded.text = WithCrLf(*text);
        return decoded;
    }
    decoded.encoding = TextEncoding::Cp932;
    if (std::optional<QString> text = Cp932(bytes)) {
        decoded.ok = true;
        decoded.text = WithCrLf(*text);
        return decoded;
    }
    decoded.error = QStringLiteral("neither UTF-8 nor code page 932 text");
    return decoded;
}

// Two passes. The first counts lone breaks (an LF with no CR before it, a CR with no LF after it,
// or another break), and a text with none is returned as it is. The second writes CR LF in place
// of each. Example: "a\nb\r\n" has one lone break and becomes "a\r\nb\r\n"; a paragraph separator
// is replaced, not kept.
QString WithCrLf(const QString& text) {
    const qsizetype size = text.size();
    const QChar* in = text.constData();
    const auto lone = [&](qsizetype i) {
        const char16_t c = in[i].unicode();
        return (c == u'\n' && (i == 0 || in[i - 1] != u'\r')) ||
               (c == u'\r' && (i + 1 == size || in[i + 1] != u'\n')) || IsOtherBreak(c);
    };
    qsizetype added = 0;
    for (qsizetype i = 0; i < size; ++i) {
        added += lone(i) ? 1 : 0;
    }
    if (added == 0) {
        return text;
    }
    QString result(size + added, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i) {
        if (lone(i)) {
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = in[i];
        }
    }
    return result;
}

} // namespace ui

namespace ui {

// out must hold at least bytes.size() units: each one-, two- or three-byte sequence yields one
// unit and each four-byte sequence two. Units written before a failure stay in out, but the result
// is nullopt.
std::optional<std::size_t> DecodeUtf8(std::string_view bytes, char16_t* out) noexcept {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    char16_t* const first = out;
    const auto continuation = [](unsigned byte) { return (byte & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, in + i, sizeof word);
            // The eight bytes are copied as they are only when none has its high bit set;
            // otherwise the byte-by-byte path takes over at this position.
            if ((word & 0x8080808080808080U) == 0) {
                for (std::size_t k = 0; k < 8; ++k) {
                    *out++ = in[i + k];
                }
                i += 8;
                continue;
            }
        }
        const unsigned lead = in[i];
        if (lead < 0x80) {
            *out++ = static_cast<char16_t>(lead);
            ++i;
        } else if (lead < 0xC2) {
            return std::nullopt; // a continuation byte, or an overlong lead
        } else if (lead < 0xE0) {
            if (size - i < 2 || !continuation(in[i + 1])) {
                return std::nullopt;
            }
            *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
            i += 2;
        } else if (lead < 0xF0) {
            if (size - i < 3 || !continuation(in[i + 1]) || !continuation(in[i + 2]) ||
                (lead == 0xE0 && in[i + 1] < 0xA0) ||  // overlong
                (lead == 0xED && in[i + 1] >= 0xA0)) { // a surrogate
                return std::nullopt;
            }
            *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) |
                                           (in[i + 2] & 0x3F));
            i += 3;
        } else if (lead < 0xF5) {
            if (size - i < 4 || !continuation(in[i + 1]) || !continuation(in[i + 2]) ||
                !continuation(in[i + 3]) || (lead == 0xF0 && in[i + 1] < 0x90) || // overlong
                (lead == 0xF4 && in[i + 1] >= 0x90)) {                            // past U+10FFFF
                return std::nullopt;
            }
            // Four bytes give a code point above U+FFFF, written as a surrogate pair. Example:
            // U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D, and its
            // lower ten bits, 0x200, give 0xDE00.
            const char32_t codePoint = ((lead & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) |
                                       ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
            *out++ = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return static_cast<std::size_t>(out - first);
}

MeasuredText MeasureTextFile(QIODevice& device, std::optional<TextEncoding> forced,
                             qsizetype pieceBytes) {
    MeasuredText measured;
    const auto whole = [&](QByteArray bytes) {
        const DecodedText decoded = DecodeTextFile(bytes, forced);
        measured.ok = decoded.ok;
        measured.encoding = decoded.encoding;
        measured.byteOrderMark = decoded.byteOrderMark;
        measured.error = decoded.error;
        if (decoded.ok) {
            measured.counts = count::Measure(platform::View(decoded.text));
        }
        return measured;
    };
    // A sequential device cannot be rewound for a second decode, so it is read whole and decoded
    // with DecodeTextFile.
    if (device.isSequential()) {
        return whole(device.readAll());
    }
    const qint64 start = device.pos();
    const QByteArray head = device.peek(3);
    const std::string_view headBytes(head.data(), static_cast<std::size_t>(head.size()));
    // Guessing, a file that is not UTF-8 may still be code page 932; a
    // byte-order mark decides, as does the user.
    bool guess = !forced;
    TextEncoding encoding = forced.value_or(TextEncoding::Utf8);
    if (guess) {
        for (const TextEncoding byBom :
             {TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
            if (StartsWith(headBytes, Bom(byBom))) {
                encoding = byBom;
                guess = false;
                break;
            }
        }
    }
    // UTF-16 chosen by a mark, or a forced encoding other than UTF-8, is decoded whole;
    // DecodeTextFile finds the mark again.
    if (encoding != TextEncoding::Utf8) {
        return whole(device.readAll()); // decided by the BOM again, or forced
    }
    measured.encoding = TextEncoding::Utf8;
    if (StartsWith(headBytes, kUtf8Bom)) {
        measured.byteOrderMark = true;
        device.skip(static_cast<qint64>(kUtf8Bom.size()));
    }
    // Utf8Cut holds back at most three bytes, so each read still has room for at least pieceBytes
    // + 1. DecodeUtf8 writes at most one unit per byte, which units has room for.
    std::vector<char> bytes(static_cast<std::size_t>(pieceBytes) + 4);
    std::vector<char16_t> units(bytes.size() + 1);
    PieceCounter counter;
    std::size_t carried = 0; // bytes of a split character kept from the last read
    for (;;) {
        const qint64 read =
            device.read(bytes.data() + carried, static_cast<qint64>(bytes.size() - carried));
        if (read < 0) {
            measured.error = device.errorString();
            return measured;
        }
        const std::size_t available = carried + static_cast<std::size_t>(read);
        // Only a read of zero bytes ends the loop; a short read does not. The last pass decodes
        // every leftover byte, so a file ending mid-character fails as UTF-8.
        const bool last = read == 0;
        const std::string_view data(bytes.data(), available);
        const std::size_t cut = last ? available : Utf8Cut(data);
        const std::optional<std::size_t> decoded = DecodeUtf8(data.substr(0, cut), units.data());
        // With no byte-order mark and no forced encoding, invalid UTF-8 anywhere, even after
        // pieces already counted, rewinds to the start and decodes the whole file, where code page
        // 932 is tried; the counts so far are dropped.
        if (!decoded) {
            if (guess) {
                // Not UTF-8: the whole file again as code page 932.
                device.seek(start);
                return whole(device.readAll());
            }
            measured.error = QStringLiteral("not valid utf-8");
            return measured;
        }
        counter.Add(std::u16string_view(units.data(), *decoded));
        if (last) {
            break;
        }
        // The held-back bytes move to the buffer's front, to be completed by the next read.
        carried = available - cut;
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(cut),
                  bytes.begin() + static_cast<std::ptrdiff_t>(available), bytes.begin());
    }
    measured.ok = true;
    measured.counts = counter.Finish();
    return measured;
}

} // namespace ui
