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
