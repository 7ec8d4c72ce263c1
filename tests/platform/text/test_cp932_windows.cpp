#include "platform/text/cp932.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <windows.h>

// The code page table, generated from glibc's converter, against Windows' own
// code page 932 (WideCharToMultiByte and MultiByteToWideChar). They agree on
// every code point but a few, listed here: a change on either side shows as
// a difference from the lists.

namespace {

// Windows' conversion of a text: strictly ('?' for what the code page lacks)
// or with the best-fit bytes Windows picks for some of those, as a program
// converting with the defaults gets.
std::string WindowsEncode(std::u16string_view text, bool bestFit) {
    const std::wstring wide(text.begin(), text.end());
    std::string out(text.size() * 2 + 8, '\0');
    const int written = WideCharToMultiByte(
        932, bestFit ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
        out.data(), static_cast<int>(out.size()), bestFit ? nullptr : "?", nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// Windows' decoding, or nothing where it refuses the bytes.
std::optional<std::u16string> WindowsDecode(std::string_view bytes) {
    wchar_t out[8] = {};
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(),
                                      static_cast<int>(bytes.size()), out, 8);
    if (n <= 0) {
        return std::nullopt;
    }
    return std::u16string(out, out + n);
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += kDigits[v >> 4];
        out += kDigits[v & 15];
    }
    return out;
}

bool IsSurrogate(unsigned c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

std::u16string_view One(const char16_t& unit) {
    return std::u16string_view(&unit, 1);
}

// The counts that differ, with the converter's defaults (best fit), as
// (ours, Windows'): four characters glibc's table maps and Windows does not,
// and seven that Windows writes as a close two-byte character where the
// program counts the one '?' byte of a character the code page lacks.
const std::map<char16_t, std::pair<std::int64_t, std::int64_t>> kCountDifferences = {
    {u'\u2014', {2, 1}}, // — em dash
    {u'\u2016', {2, 1}}, // ‖ double vertical line
    {u'\u2212', {2, 1}}, // − minus sign
    {u'\u301C', {2, 1}}, // 〜 wave dash
    {u'\u00AB', {1, 2}}, // « as ≪
    {u'\u00BB', {1, 2}}, // » as ≫
    {u'\u00AF', {1, 2}}, // ¯ as ￣
    {u'\u00B5', {1, 2}}, // µ as μ
    {u'\u00B7', {1, 2}}, // · as ・
    {u'\u00B8', {1, 2}}, // ¸ as ，
    {u'\u3094', {1, 2}}, // ゔ as ヴ
};

TEST(Cp932Windows, ByteCountsDifferOnlyWhereListed) {
    std::map<char16_t, std::pair<std::int64_t, std::int64_t>> differences;
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        const auto unit = static_cast<char16_t>(c);
        const std::int64_t ours = platform::Cp932ByteLength(One(unit));
        const auto windows = static_cast<std::int64_t>(WindowsEncode(One(unit), true).size());
        if (ours != windows) {
            differences[unit] = {ours, windows};
        }
    }
    EXPECT_EQ(differences, kCountDifferences);
}

// Strictly, the bytes that differ, as (ours, Windows').
const std::map<char16_t, std::pair<std::string, std::string>> kStrictDifferences = {
    // The byte 80 is U+0080 on Windows; glibc gives the byte no meaning.
    {u'\u0080', {"3F", "80"}},
    // Mapped by glibc's table, not Windows'.
    {u'\u00A2', {"8191", "3F"}}, // ¢
    {u'\u00A3', {"8192", "3F"}}, // £
    {u'\u00A5', {"5C", "3F"}},   // ¥
    {u'\u00AC', {"81CA", "3F"}}, // ¬
    {u'\u2014', {"815C", "3F"}}, // —
    {u'\u2016', {"8161", "3F"}}, // ‖
    {u'\u203E', {"7E", "3F"}},   // ‾
    {u'\u2212', {"817C", "3F"}}, // −
    {u'\u301C', {"8160", "3F"}}, // 〜
    // Private-use code points Windows gives the bytes A0, FD, FE and FF.
    {u'\uF8F0', {"3F", "A0"}},
    {u'\uF8F1', {"3F", "FD"}},
    {u'\uF8F2', {"3F", "FE"}},
    {u'\uF8F3', {"3F", "FF"}},
};

TEST(Cp932Windows, EncodingDiffersOnlyWhereListed) {
    std::map<char16_t, std::pair<std::string, std::string>> strict;
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        if (IsSurrogate(c)) {
            continue;
        }
        const auto unit = static_cast<char16_t>(c);
        const std::string ours = platform::Cp932Encode(One(unit));
        const std::string windows = WindowsEncode(One(unit), false);
        if (ours != windows) {
            strict[unit] = {Hex(ours), Hex(windows)};
        }
        // With best fit, Windows writes more characters than '?'; where that
        // keeps the count, it is one byte for a character the program
        // writes as '?', or a strict difference.
        const std::string bestFit = WindowsEncode(One(unit), true);
        if (ours != bestFit && !kCountDifferences.contains(unit) &&
            !kStrictDifferences.contains(unit)) {
            EXPECT_EQ(Hex(ours), "3F") << "U+" << std::hex << c;
            EXPECT_EQ(bestFit.size(), 1U) << "U+" << std::hex << c;
        }
    }
    EXPECT_EQ(strict, kStrictDifferences);
}

// The characters whose bytes depend on the converter are exactly those the
// program writes with two bytes and Windows' converter, strictly, as '?';
// each one's twin Windows writes with those same two bytes.
TEST(Cp932Windows, ConverterDependentCharactersAreThoseWindowsLoses) {
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        if (IsSurrogate(c)) {
            continue;
        }
        const auto unit = static_cast<char16_t>(c);
        const std::string ours = platform::Cp932Encode(One(unit));
        const bool lost = ours.size() == 2 && WindowsEncode(One(unit), false) == "?";
        ASSERT_EQ(platform::IsConverterDependent(unit), lost) << "U+" << std::hex << c;
        if (lost) {
            const char16_t twin = platform::WindowsTwin(unit);
            EXPECT_EQ(Hex(WindowsEncode(One(twin), false)), Hex(ours)) << "U+" << std::hex << c;
            EXPECT_EQ(WindowsDecode(ours), std::u16string(1, twin)) << "U+" << std::hex << c;
        }
    }
}

// Beyond the BMP, and surrogates on their own: a lone surrogate is one '?'
// on both sides, but where the program writes one '?' for a pair, as for
// every code point the code page lacks, the converter wine provides writes
// one for each of its units.
struct SurrogateCase {
    const char* name;
    std::u16string text;
    std::string ours;    // in hex
    std::string windows; // in hex, strictly and with best fit alike
};

void PrintTo(const SurrogateCase& c, std::ostream* out) {
    *out << c.name;
}

class Cp932WindowsSurrogates : public testing::TestWithParam<SurrogateCase> {};

TEST_P(Cp932WindowsSurrogates, AsListed) {
    const SurrogateCase& c = GetParam();
    EXPECT_EQ(Hex(platform::Cp932Encode(c.text)), c.ours);
    EXPECT_EQ(Hex(WindowsEncode(c.text, false)), c.windows);
    EXPECT_EQ(Hex(WindowsEncode(c.text, true)), c.windows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp932WindowsSurrogates,
    testing::Values(SurrogateCase{"emoji", u"\U0001F600", "3F", "3F3F"},
                    SurrogateCase{"kanji_beyond_bmp", u"\U00020BB7", "3F", "3F3F"},
                    SurrogateCase{"tag_character", u"\U000E005B", "3F", "3F3F"},
                    SurrogateCase{"lone_high", std::u16string(1, u'\xD83D'), "3F", "3F"},
                    SurrogateCase{"lone_low", std::u16string(1, u'\xDE00'), "3F", "3F"},
                    SurrogateCase{"high_high_low", std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'},
                                  "3F3F", "3F3F3F"},
                    SurrogateCase{"emoji_between_kana", u"あ\U0001F600い", "82A03F82A2",
                                  "82A03F3F82A2"}));

// Every byte and pair of bytes Windows decodes decodes alike, but for the
// byte 80 (U+0080 on Windows, an error here).
TEST(Cp932Windows, DecodingAgreesWhereWindowsDecodes) {
    std::size_t compared = 0;
    for (unsigned first = 0; first <= 0xFF; ++first) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const char pair[] = {static_cast<char>(first), static_cast<char>(second)};
            const std::string_view bytes(pair, 2);
            const std::optional<std::u16string> windows = WindowsDecode(bytes);
            if (!windows) {
                continue;
            }
            std::u16string expected = *windows;
            for (char16_t& c : expected) {
                c = c == u'\u0080' ? u'\uFFFD' : c;
            }
            ++compared;
            ASSERT_EQ(platform::Cp932Decode(bytes), expected)
                << Hex(bytes) << " decoded by Windows";
        }
    }
    // Windows decodes every pair of one-byte characters and every mapped
    // double-byte character.
    EXPECT_GT(compared, 128U * 128U + 7000U);
}

} // namespace
