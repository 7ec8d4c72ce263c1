#pragma once

// The bytes of a private-profile (INI) file, read and edited without touching
// the disk. Text is code page 932: every scan steps over double-byte
// characters whole, so a trail byte that happens to equal ']' or an ASCII
// letter is never taken for one.
//
// Format as read here:
// - lines end in CR LF, LF or CR; a UTF-8 byte-order mark at the start is
//   skipped;
// - a line whose first non-blank byte is ';' is a comment;
// - a line whose first non-blank byte is '[' starts a section, named by what
//   follows up to the first ']' (or the end of the line);
// - any other line holding '=' is a key: the name before the first '=' and
//   the value after it;
// - spaces and tabs around names and values are ignored, a value inside one
//   pair of double quotes loses them, and names match without regard to ASCII
//   letter case;
// - where a section or a key repeats, the first one counts; lines before the
//   first section and lines without '=' belong to no key.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The longest value a read returns, in bytes.
inline constexpr std::size_t kMaxValueBytes = 254;

// The value of Key in Section of the file `ini`, unquoted and untrimmed as
// described above, or nullopt when the section or the key is missing. The
// value is returned whole; see CutValue for the length a read may return.
std::optional<std::string> FindValue(std::string_view ini, std::string_view section,
                                     std::string_view key);

// What a reader of fixed size receives of `value`: the bytes before the
// first NUL, at most `maxBytes` of them, never ending inside a double-byte
// character.
std::string_view CutValue(std::string_view value, std::size_t maxBytes = kMaxValueBytes);

// Whether FindValue and StoreValue can work with these names and this value:
// nothing holds CR, LF or NUL; the section holds no ']' and, trimmed, does not
// end in a lead byte standing alone (it would pair with the closing ']'); the
// key holds no '=' and, trimmed, is not empty and starts with neither ';' nor
// '['.
bool CanStore(std::string_view section, std::string_view key, std::string_view value);

// The file `ini` with `value` stored under Key in Section, so that FindValue
// returns exactly `value` afterwards. An existing key keeps its line, with the
// text after '=' replaced; a new key goes after the last line of the first
// section of that name that is neither blank nor a comment; a new section goes
// at the end of the file. Every other byte of `ini` stays as it was; new lines
// end in CR LF. nullopt, and nothing to write, when CanStore is false.
std::optional<std::string> StoreValue(std::string_view ini, std::string_view section,
                                      std::string_view key, std::string_view value);

} // namespace settings
