#pragma once

// Code page 932 (Microsoft's Shift-JIS), the code page the byte counts and the
// settings file use. Linux has no system ANSI code page, so the program carries
// its own table, generated from glibc's "CP932" converter.
//
// Every UTF-16 text has exactly one encoding: a code point the code page lacks
// becomes one '?' byte, a valid surrogate pair being one code point and a lone
// surrogate another. So for every s: Cp932ByteLength(s) == Cp932Encode(s).size().

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Bytes the text takes once encoded. Counts without converting (a table
// lookup per unit): it runs on every recount.
std::int64_t Cp932ByteLength(std::u16string_view text) noexcept;

// The text as code page 932 bytes.
std::string Cp932Encode(std::u16string_view text);

// Code page 932 bytes back to UTF-16; never reads past the end of `bytes`.
// Bytes shared by several code points decode as glibc's decoder gives them
// (81 60 -> U+FF5E, though U+301C also encodes to 81 60). Every error gives
// exactly one U+FFFD: each of the bytes 80, A0, FD, FE, FF; a lead byte at the
// end; a lead byte whose next byte does not complete a mapped pair, where that
// next byte is consumed with it unless it is ASCII (then decoded on its own).
std::u16string Cp932Decode(std::string_view bytes);

} // namespace platform
