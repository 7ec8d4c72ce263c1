#pragma once

// An independent reading of the numbers a user may type as a maximum, for
// checking platform::IsNumeric and platform::ToLong: the text is first mapped
// to plain ASCII (full-width digits and signs to their ASCII forms, every
// other non-ASCII unit to '#'), then matched against a regular expression,
// and its value rounded with exact decimal string arithmetic.

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

namespace fuzz {

struct ReferenceNumber {
    bool numeric = false;
    std::optional<std::int32_t> value; // nullopt: numeric but beyond 32 bits
};

inline std::string ToAsciiForm(std::u16string_view text) {
    std::string ascii;
    for (const char16_t c : text) {
        if (c < 0x80) {
            ascii += static_cast<char>(c);
        } else if (c >= u'０' && c <= u'９') {
            ascii += static_cast<char>('0' + (c - u'０'));
        } else if (c == u'＋') {
            ascii += '+';
        } else if (c == u'－') {
            ascii += '-';
        } else if (c == u'\u3000') {
            ascii += ' ';
        } else {
            ascii += '#';
        }
    }
    return ascii;
}

inline ReferenceNumber ReadNumber(std::u16string_view text) {
    // Blanks around, a sign, digits with commas only between two digits, a
    // fraction; at least one digit somewhere.
    static const std::regex grammar(
        R"(^[ \t]*([+-]?)((?:[0-9]+(?:,[0-9]+)*)?)(?:\.([0-9]*))?[ \t]*$)");
    const std::string ascii = ToAsciiForm(text);
    std::smatch match;
    if (!std::regex_match(ascii, match, grammar)) {
        return {};
    }
    std::string integer = match[2].str();
    std::string fraction = match[3].str();
    if (integer.empty() && fraction.empty()) {
        return {};
    }
    std::erase(integer, ',');
    integer.erase(0, integer.find_first_not_of('0'));
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    ReferenceNumber result{true, std::nullopt};
    if (integer.size() > 12) {
        return result; // far beyond 32 bits, however it rounds
    }
    std::int64_t magnitude = integer.empty() ? 0 : std::stoll(integer);
    // Without trailing zeros, a fraction's digits compare with "5" as the
    // fractions themselves do.
    if (fraction > "5" || (fraction == "5" && magnitude % 2 == 1)) {
        ++magnitude;
    }
    const std::int64_t value = match[1].str() == "-" ? -magnitude : magnitude;
    if (value >= INT32_MIN && value <= INT32_MAX) {
        result.value = static_cast<std::int32_t>(value);
    }
    return result;
}

// The fuzzers' texts: each input byte is one UTF-16 unit, ASCII as itself and
// the bytes from 0x80 up picking units the number grammar and the counts care
// about (full-width digits, signs and space, surrogates, two-byte kana), so
// that short inputs reach every branch.
inline std::u16string UnitsFromBytes(std::string_view bytes) {
    static constexpr char16_t kUpper[] = {
        u'０',     u'１',     u'２',     u'３',     u'４',     u'５',     u'６',     u'７',
        u'８',     u'９',     u'＋',     u'－',     u'\u3000', u'，',     u'．',     u'\u2212',
        0xD83D,    0xDE00,    0xD800,    0xDFFF,    u'あ',     u'ア',     u'ｱ',      u'漢',
        u'\u00A5', u'\u203E', u'\u301C', u'\uFF5E', u'\u00A0', u'\uFEFF', u'\uFFFD', 0x0080};
    std::u16string units;
    units.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        units += b < 0x80 ? char16_t{b} : kUpper[(b - 0x80) % std::size(kUpper)];
    }
    return units;
}

} // namespace fuzz
