#pragma once

// Code page 932 (Microsoft's Shift-JIS), the code page the byte counts and the
// settings file use. Linux has no system ANSI code page, so the program carries
// its own table, generated from glibc's "CP932" converter.
//
// Every UTF-16 text has exactly one encoding: a code point the code page lacks
// becomes one '?' byte, a valid surrogate pair being one code point and a lone
// surrogate another. So for every s: Cp932ByteLength(s) == Cp932Encode(s).size().

#include <array>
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
// Each character and its twin.
struct ConverterDependent {
    char16_t character;
    char16_t twin;
};
inline constexpr std::array<ConverterDependent, 7> kConverterDependent = {{
    {u'\u301C', u'\uFF5E'},
    {u'\u2212', u'\uFF0D'},
    {u'\u2016', u'\u2225'},
    {u'\u2014', u'\u2015'},
    {u'\u00A2', u'\uFFE0'},
    {u'\u00A3', u'\uFFE1'},
    {u'\u00AC', u'\uFFE2'},
}};
// Inline and without branches: the counting model asks it of every unit it
// measures.
constexpr bool IsConverterDependent(char16_t unit) noexcept {
    bool found = false;
    for (const ConverterDependent& pair : kConverterDependent) {
        found |= unit == pair.character;
    }
    return found;
}
// The twin a text keeps on Windows, or 0 for any other unit.
constexpr char16_t WindowsTwin(char16_t unit) noexcept {
    for (const ConverterDependent& pair : kConverterDependent) {
        if (unit == pair.character) {
            return pair.twin;
        }
    }
    return 0;
}
// Where the first such character of text[from, end) is, or text.size() when
// there is none.
std::size_t FindConverterDependent(std::u16string_view text, std::size_t from = 0) noexcept;
// Where the first character of either kind starts, or text.size(): the
// nearer of Cp932FindUnheld and FindConverterDependent, in one lookup a unit.
std::size_t FindUnheldOrConverterDependent(std::u16string_view text, std::size_t from = 0) noexcept;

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
