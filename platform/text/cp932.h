#pragma once

// Code page 932 (Microsoft's Shift-JIS), the code page the byte counts and the
// settings file use. Linux has no system ANSI code page, so the program carries
// its own table, generated from glibc's "CP932" converter.
//
// Every UTF-16 text has exactly one encoding: a code point the code page lacks
// becomes one '?' byte, a valid surrogate pair being one code point and a lone
// surrogate another. So for every s: Cp932ByteLength(s) == Cp932Encode(s).size().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Bytes the text takes once encoded. Counts without converting (a table
// lookup per unit): it runs on every recount.
std::int64_t Cp932ByteLength(std::u16string_view text) noexcept;

// The text as code page 932 bytes.
std::string Cp932Encode(std::u16string_view text);

// Whether code page 932 holds the code point, so that it does not become
// '?': false for a code point the code page lacks, for every code point
// beyond the BMP and for a surrogate code point (a lone surrogate in a text).
bool Cp932Holds(char32_t codePoint) noexcept;

// Where the first character of text[from, end) that code page 932 cannot
// hold starts, or text.size() when there is none. Such a character is one
// unit, or two for a valid surrogate pair; a lone surrogate is one.
std::size_t Cp932FindUnheld(std::u16string_view text, std::size_t from = 0) noexcept;

// Characters whose bytes depend on the converter: the table here (glibc's)
// writes each with two bytes, while Windows' converter writes each as '?',
// so a form or program on Windows loses them. Each has a twin both
// converters write with those same two bytes, which the bytes decode to:
//   U+301C 〜 -> U+FF5E ～    U+2212 − -> U+FF0D －    U+2016 ‖ -> U+2225 ∥
//   U+2014 — -> U+2015 ―      U+00A2 ¢ -> U+FFE0 ￠    U+00A3 £ -> U+FFE1 ￡
//   U+00AC ¬ -> U+FFE2 ￢
// The twin a text keeps on Windows, or 0 for any other unit. Inline: the
// counting model asks it of every unit it measures.
constexpr char16_t WindowsTwin(char16_t unit) noexcept {
    if (unit < 0x00A2 || (unit > 0x00AC && unit < 0x2014) || unit > 0x301C) {
        return 0;
    }
    switch (unit) {
    case 0x301C:
        return 0xFF5E;
    case 0x2212:
        return 0xFF0D;
    case 0x2016:
        return 0x2225;
    case 0x2014:
        return 0x2015;
    case 0x00A2:
        return 0xFFE0;
    case 0x00A3:
        return 0xFFE1;
    case 0x00AC:
        return 0xFFE2;
    default:
        return 0;
    }
}
constexpr bool IsConverterDependent(char16_t unit) noexcept {
    return WindowsTwin(unit) != 0;
}
// Where the first such character of text[from, end) is, or text.size() when
// there is none.
std::size_t FindConverterDependent(std::u16string_view text, std::size_t from = 0) noexcept;

// The longest start of a text that takes at most `bytes` bytes once encoded,
// a surrogate pair never split: its length in units and the bytes it takes.
// Nothing fits a negative `bytes`.
struct Cp932Prefix {
    std::size_t units = 0;
    std::int64_t bytes = 0;
};
Cp932Prefix Cp932PrefixWithin(std::u16string_view text, std::int64_t bytes) noexcept;

// Code page 932 bytes back to UTF-16; never reads past the end of `bytes`.
// Bytes shared by several code points decode as glibc's decoder gives them
// (81 60 -> U+FF5E, though U+301C also encodes to 81 60). Every error gives
// exactly one U+FFFD: each of the bytes 80, A0, FD, FE, FF; a lead byte at the
// end; a lead byte whose next byte does not complete a mapped pair, where that
// next byte is consumed with it unless it is ASCII (then decoded on its own).
std::u16string Cp932Decode(std::string_view bytes);

} // namespace platform
