// TEAM NOTE (delete with this placeholder): before writing this file read /work/TEAM-RULES.md, the team rules for every developer: never mention the spec or its Parts in code, comments, tests or commits; commit only your own paths with `git commit -- <paths>`; build only in your own build dir.
// PLACEHOLDER: ASCII only, replaced by the generated-table implementation.
#include "platform/cp932.h"

namespace platform {
std::int64_t Cp932ByteLength(std::u16string_view text) noexcept {
    return static_cast<std::int64_t>(text.size());
}
std::string Cp932Encode(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}
std::u16string Cp932Decode(std::string_view bytes) {
    std::u16string out;
    for (char b : bytes) {
        out.push_back(static_cast<unsigned char>(b) < 0x80 ? static_cast<char16_t>(b) : u'\uFFFD');
    }
    return out;
}
} // namespace platform
