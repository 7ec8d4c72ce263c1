#include "platform/text/cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <iconv.h>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The code page table against glibc's own "CP932" converter, which it was
// generated from (scripts/gen-cp932-table).

namespace {

using platform::Cp932ByteLength;
using platform::Cp932Decode;
using platform::Cp932Encode;
using platform::Cp932FindUnheld;
using platform::Cp932Holds;
using platform::Cp932PrefixWithin;

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One glibc conversion descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// glibc's conversion of a text without code points beyond the BMP, every
// code point iconv refuses (one without a mapping, a lone surrogate) becoming
// one '?'.
std::string GlibcEncodeBmp(std::u16string_view text) {
    static Iconv cd("CP932", "UTF-16LE");
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    std::vector<char> in(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        in[2 * i] = static_cast<char>(text[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    std::string out(text.size() * 2 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
            break;
        }
        // EILSEQ, or EINVAL for a high surrogate at the very end.
        EXPECT_TRUE(errno == EILSEQ || errno == EINVAL) << std::strerror(errno);
        inPtr += 2;
        inLeft -= 2;
        *outPtr++ = '?';
        --outLeft;
    }
    out.resize(out.size() - outLeft);
    return out;
}

// What the program's encoding should be, by glibc. A code point beyond the BMP
// (a valid surrogate pair) is one '?' without asking glibc: CP932 maps none of
// them, but glibc drops the Unicode tag characters U+E0000-U+E007F silently
// (see GlibcMapsNothingBeyondTheBmp), where the program, like Windows, counts
// and writes a '?'.
std::string GlibcEncode(std::u16string_view text) {
    std::string out;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            out += GlibcEncodeBmp(text.substr(runStart, i - runStart));
            out += '?';
            ++i;
            runStart = i + 1;
        }
    }
    out += GlibcEncodeBmp(text.substr(runStart));
    return out;
}

// glibc's decoding of a byte sequence that should decode without error, or
// nothing when glibc refuses it.
std::optional<std::u16string> GlibcDecode(std::string_view bytes) {
    static Iconv cd("UTF-16LE", "CP932");
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    std::u16string result;
    for (std::size_t i = 0; i + 1 < out.size() - outLeft; i += 2) {
        result.push_back(static_cast<char16_t>(static_cast<unsigned char>(out[i]) |
                                               static_cast<unsigned char>(out[i + 1]) << 8));
    }
    return result;
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        s += digits[b >> 4];
        s += digits[b & 15];
        s += ' ';
    }
    return s;
}

std::string Units(std::u16string_view text) {
    std::string s;
    char buf[8];
    for (char16_t c : text) {
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
        s += buf;
    }
    return s;
}

// Checks the invariant and the bytes for one text.
void ExpectMatchesGlibc(std::u16string_view text) {
    const std::string expected = GlibcEncode(text);
    const std::string encoded = Cp932Encode(text);
    ASSERT_EQ(Hex(encoded), Hex(expected)) << "text: " << Units(text);
    ASSERT_EQ(Cp932ByteLength(text), static_cast<std::int64_t>(expected.size()))
        << "text: " << Units(text);
}

TEST(Cp932, GlibcHasTheConverter) {
    Iconv cd("CP932", "UTF-16LE");
    ASSERT_TRUE(cd.ok()) << "glibc iconv has no CP932 converter here";
}

// Every BMP code point on its own, surrogates included (a lone one is '?').
TEST(Cp932, EveryBmpCodePointMatchesGlibc) {
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const std::u16string text(1, static_cast<char16_t>(cp));
        ExpectMatchesGlibc(text);
    }
}

// The reason GlibcEncode does not ask glibc about pairs: glibc refuses every
// code point beyond the BMP except the tag characters, which it drops.
TEST(Cp932, GlibcMapsNothingBeyondTheBmp) {
    Iconv cd("CP932", "UTF-32LE");
    ASSERT_TRUE(cd.ok());
    for (char32_t cp = 0x10000; cp <= 0x10FFFF; ++cp) {
        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
        char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                      static_cast<char>(cp >> 16), 0};
        char out[8];
        char* inPtr = in;
        std::size_t inLeft = sizeof in;
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        const std::size_t result = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        const bool tag = cp >= 0xE0000 && cp <= 0xE007F;
        if (tag) {
            ASSERT_EQ(outLeft, sizeof out) << std::hex << static_cast<unsigned>(cp);
        } else {
            ASSERT_EQ(result, static_cast<std::size_t>(-1))
                << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(errno, EILSEQ);
        }
    }
}

// Random texts of the kinds the program sees, and some it should survive.
std::u16string RandomText(std::mt19937& rng, std::size_t length) {
    auto pick = [&rng](unsigned lo, unsigned hi) {
        return static_cast<char16_t>(std::uniform_int_distribution<unsigned>(lo, hi)(rng));
    };
    static constexpr char16_t kVariants[] = {0x301C, 0x2212, 0x2016, 0x00A2, 0x00A3,
                                             0x00AC, 0x2014, 0x00A5, 0x203E, 0xFF5E};
    std::u16string text;
    while (text.size() < length) {
        switch (std::uniform_int_distribution<int>(0, 15)(rng)) {
        case 0:
        case 1:
        case 2:
            text += pick(0x4E00, 0x9FFF); // kanji, mapped or not
            break;
        case 3:
        case 4:
        case 5:
            text += pick(0x3040, 0x309F); // hiragana
            break;
        case 6:
            text += pick(0x30A0, 0x30FF); // katakana
            break;
        case 7:
            text += pick(0xFF61, 0xFF9F); // half-width katakana
            break;
        case 8:
        case 9:
            for (int n = std::uniform_int_distribution<int>(1, 12)(rng); n > 0; --n) {
                text += pick(0x20, 0x7E); // ASCII runs
            }
            break;
        case 10:
            text += u"\r\n";
            break;
        case 11:
            text += pick(0xD800, 0xDBFF); // surrogate pair
            text += pick(0xDC00, 0xDFFF);
            break;
        case 12:
            text += pick(0xD800, 0xDFFF); // lone surrogate, high or low
            break;
        case 13:
            text += kVariants[std::uniform_int_distribution<std::size_t>(0, std::size(kVariants) -
                                                                                1)(rng)];
            break;
        case 14:
            text += pick(0x3000, 0x303F); // CJK punctuation
            break;
        default:
            text += pick(0x0001, 0xFFFF); // anything
            break;
        }
    }
    return text;
}

TEST(Cp932, RandomTextsMatchGlibc) {
    std::mt19937 rng(932);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 300)(rng);
        ExpectMatchesGlibc(RandomText(rng, length));
    }
}

// Long texts cut at every offset, so that fast paths working on blocks meet
// surrogate pairs, ASCII runs and text ends at every position in a block.
TEST(Cp932, ByteLengthOfEverySliceMatchesEncode) {
    std::mt19937 rng(20);
    const std::u16string text = RandomText(rng, 4000);
    const std::u16string_view view(text);
    for (std::size_t begin = 0; begin < 70; ++begin) {
        for (std::size_t end : {view.size(), view.size() - 1, view.size() - 33, begin + 1,
                                begin + 17, begin + 64, begin + 65, begin + 200}) {
            const std::u16string_view slice = view.substr(begin, end - begin);
            ASSERT_EQ(Cp932ByteLength(slice), static_cast<std::int64_t>(Cp932Encode(slice).size()))
                << "begin " << begin << " end " << end;
        }
    }
    ExpectMatchesGlibc(text);
}

// Runs of one character (ASCII, kana, kanji, a one-byte and an unmapped
// one) with a pair, a lone surrogate or a two-byte character placed at every
// position: the count works on blocks of units and skips blocks of ASCII, so
// the lengths go past a block or two (the blocks are 248 units long).
TEST(Cp932, OddUnitsAtEveryPositionOfUniformRuns) {
    for (char16_t fill : {u'a', u'あ', u'漢', u'\uFF71', u'\u00E9'}) {
        for (std::size_t length : {1U, 7U, 8U, 9U, 16U, 33U, 100U, 247U, 248U, 249U, 250U, 497U}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::u16string pair(length, fill);
                pair[at] = 0xD842;
                if (at + 1 < length) {
                    pair[at + 1] = 0xDFB7;
                }
                ExpectMatchesGlibc(pair);
                std::u16string low(length, fill);
                low[at] = 0xDC00;
                ExpectMatchesGlibc(low);
                std::u16string high(length, fill);
                high[at] = 0xDBFF;
                ExpectMatchesGlibc(high);
                std::u16string kana(length, fill);
                kana[at] = u'あ';
                ExpectMatchesGlibc(kana);
            }
        }
    }
}

// A long text, many blocks, some of them all ASCII.
TEST(Cp932, LongTextMatchesGlibc) {
    std::mt19937 rng(10);
    std::u16string text;
    while (text.size() < 300000) {
        text += RandomText(rng, 2000);
        text += std::u16string(std::uniform_int_distribution<std::size_t>(0, 1500)(rng), u'x');
    }
    ExpectMatchesGlibc(text);
}

struct LengthCase {
    const char* name;
    std::u16string text;
    std::int64_t bytes;
    std::string encoded; // empty: not checked beyond the length
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class Cp932Lengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Cp932Lengths, CountAndEncoding) {
    const LengthCase& c = GetParam();
    EXPECT_EQ(Cp932ByteLength(c.text), c.bytes);
    const std::string encoded = Cp932Encode(c.text);
    EXPECT_EQ(static_cast<std::int64_t>(encoded.size()), c.bytes);
    if (!c.encoded.empty()) {
        EXPECT_EQ(Hex(encoded), Hex(c.encoded));
    }
    EXPECT_EQ(Hex(encoded), Hex(GlibcEncode(c.text)));
}

INSTANTIATE_TEST_SUITE_P(
    Named, Cp932Lengths,
    ::testing::Values(LengthCase{"empty", u"", 0, ""},
                      LengthCase{"hiragana", u"あいう", 6, "\x82\xA0\x82\xA2\x82\xA4"},
                      LengthCase{"halfwidth_katakana", u"ｱｲｳ", 3, "\xB1\xB2\xB3"},
                      LengthCase{"ascii", u"abc", 3, "abc"},
                      LengthCase{"crlf", u"a\r\nb", 4, "a\r\nb"},
                      LengthCase{"kanji", u"漢字", 4, "\x8A\xBF\x8E\x9A"},
                      LengthCase{"wave_dash_301C", u"\u301C", 2, "\x81\x60"},
                      LengthCase{"fullwidth_tilde_FF5E", u"\uFF5E", 2, "\x81\x60"},
                      LengthCase{"minus_2212", u"\u2212", 2, "\x81\x7C"},
                      LengthCase{"double_vertical_2016", u"\u2016", 2, "\x81\x61"},
                      LengthCase{"cent_00A2", u"\u00A2", 2, "\x81\x91"},
                      LengthCase{"pound_00A3", u"\u00A3", 2, "\x81\x92"},
                      LengthCase{"not_00AC", u"\u00AC", 2, "\x81\xCA"},
                      LengthCase{"em_dash_2014", u"\u2014", 2, "\x81\x5C"},
                      LengthCase{"yen_00A5", u"\u00A5", 1, "\x5C"},
                      LengthCase{"overline_203E", u"\u203E", 1, "\x7E"},
                      LengthCase{"ideographic_space", u"\u3000", 2, "\x81\x40"},
                      LengthCase{"nec_circled_one", u"\u2460", 2, "\x87\x40"},
                      LengthCase{"ibm_kanji_7E8A", u"\u7E8A", 2, "\xFA\x5C"},
                      LengthCase{"private_use_E000", u"\uE000", 2, "\xF0\x40"},
                      LengthCase{"unmapped_euro", u"\u20AC", 1, "?"},
                      LengthCase{"unmapped_e_acute", u"\u00E9", 1, "?"},
                      LengthCase{"unmapped_hiragana_vu", u"\u3094", 1, "?"},
                      LengthCase{"emoji", u"\U0001F600", 1, "?"},
                      LengthCase{"emoji_between_kana", u"あ\U0001F600い", 5, "\x82\xA0?\x82\xA2"},
                      LengthCase{"kanji_beyond_bmp", u"\U00020BB7", 1, "?"},
                      LengthCase{"tag_character_E005B", u"\U000E005B", 1, "?"},
                      LengthCase{"lone_high_surrogate", std::u16string(1, u'\xD83D'), 1, "?"},
                      LengthCase{"lone_low_surrogate", std::u16string(1, u'\xDE00'), 1, "?"},
                      LengthCase{"low_then_high", std::u16string{u'\xDE00', u'\xD83D'}, 2, "??"},
                      LengthCase{"high_high_low", std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'},
                                 2, "??"},
                      LengthCase{"nul", std::u16string(1, u'\0'), 1, std::string(1, '\0')}));

// Every code point with a mapping decodes back to itself, except the encodings
// that share their bytes with another code point: those decode to what glibc's
// decoder gives for the bytes.
TEST(Cp932, DecodeRoundTripOfEveryMappedCodePoint) {
    const std::u16string oneWay = u"\u00A2\u00A3\u00A5\u00AC\u2014\u2016\u203E\u2212\u301C";
    int mapped = 0;
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const auto c = static_cast<char16_t>(cp);
        if (IsHigh(c) || IsLow(c)) {
            continue;
        }
        const std::string encoded = Cp932Encode(std::u16string(1, c));
        if (encoded == "?" && c != u'?') {
            continue;
        }
        ++mapped;
        const std::u16string decoded = Cp932Decode(encoded);
        const std::optional<std::u16string> glibc = GlibcDecode(encoded);
        ASSERT_TRUE(glibc.has_value()) << Units(std::u16string(1, c));
        ASSERT_EQ(Units(decoded), Units(*glibc)) << "U+" << Units(std::u16string(1, c));
        if (oneWay.find(c) == std::u16string::npos) {
            ASSERT_EQ(Units(decoded), Units(std::u16string(1, c)));
        } else {
            ASSERT_NE(Units(decoded), Units(std::u16string(1, c)));
        }
    }
    EXPECT_EQ(mapped, 9406);
}

// Every pair of a lead byte and any byte against glibc: where glibc decodes the
// pair we give the same; where it refuses, the documented replacement.
TEST(Cp932, DecodeEveryLeadBytePairAsGlibcDoes) {
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        if (!isLead) {
            continue;
        }
        for (unsigned next = 0; next <= 0xFF; ++next) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(next)};
            const std::u16string decoded = Cp932Decode(bytes);
            const std::optional<std::u16string> glibc = GlibcDecode(bytes);
            if (glibc.has_value()) {
                ASSERT_EQ(Units(decoded), Units(*glibc)) << Hex(bytes);
            } else if (next < 0x80) {
                // The ASCII byte is not swallowed.
                ASSERT_EQ(Units(decoded), Units(std::u16string{u'\uFFFD', char16_t(next)}))
                    << Hex(bytes);
            } else {
                ASSERT_EQ(Units(decoded), Units(u"\uFFFD")) << Hex(bytes);
            }
        }
    }
}

TEST(Cp932, DecodeEverySingleByteAsGlibcDoes) {
    for (unsigned b = 0; b <= 0xFF; ++b) {
        const std::string bytes(1, static_cast<char>(b));
        const std::optional<std::u16string> glibc = GlibcDecode(bytes);
        const std::u16string decoded = Cp932Decode(bytes);
        if (glibc.has_value()) {
            EXPECT_EQ(Units(decoded), Units(*glibc)) << Hex(bytes);
        } else {
            EXPECT_EQ(Units(decoded), Units(u"\uFFFD")) << Hex(bytes);
        }
    }
}

// Decodes from a heap block exactly as long as the input, so that a read past
// the end is caught by AddressSanitizer.
std::u16string DecodeExact(std::string_view bytes) {
    auto block = std::make_unique<char[]>(bytes.size());
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return Cp932Decode(std::string_view(block.get(), bytes.size()));
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class Cp932Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Cp932Decoding, GivesTheDocumentedText) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(Units(DecodeExact(c.bytes)), Units(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Named, Cp932Decoding,
    ::testing::Values(DecodeCase{"empty", "", u""}, DecodeCase{"ascii", "abc\r\n", u"abc\r\n"},
                      DecodeCase{"hiragana", "\x82\xA0\x82\xA2", u"あい"},
                      DecodeCase{"halfwidth_katakana", "\xB1\xDF", u"ｱﾟ"},
                      DecodeCase{"backslash_is_backslash", "\x5C", u"\\"},
                      DecodeCase{"wave_dash_bytes", "\x81\x60", u"\uFF5E"},
                      DecodeCase{"em_dash_bytes", "\x81\x5C", u"\u2015"},
                      DecodeCase{"fullwidth_backslash", "\x81\x5F", u"\uFF3C"},
                      DecodeCase{"nec_selected_ibm", "\xED\x40", u"\u7E8A"},
                      DecodeCase{"ibm_extension", "\xFA\x5C", u"\u7E8A"},
                      DecodeCase{"user_defined", "\xF9\xFC", u"\uE757"},
                      DecodeCase{"lead_at_end", "\x82", u"\uFFFD"},
                      DecodeCase{"text_then_lead_at_end", "a\x82\xA0\x88", u"aあ\uFFFD"},
                      DecodeCase{"lead_then_ascii",
                                 "\x82"
                                 "0",
                                 u"\uFFFD0"},
                      DecodeCase{"lead_then_newline", "\x82\r\n", u"\uFFFD\r\n"},
                      DecodeCase{"lead_then_7F", "\x82\x7F", u"\uFFFD\x7F"},
                      DecodeCase{"lead_then_unmapped_ascii_trail", "\x85\x40", u"\uFFFD@"},
                      DecodeCase{"lead_then_unmapped_trail", "\x85\x80", u"\uFFFD"},
                      DecodeCase{"lead_then_FD", "\x82\xFD", u"\uFFFD"},
                      DecodeCase{"lead_then_lead_is_a_pair", "\x82\x82\xA0", u"\uFF42\uFFFD"},
                      DecodeCase{"unmapped_pair_then_text", "\x85\x82\x82\xA0", u"\uFFFDあ"},
                      DecodeCase{"byte_80", "\x80", u"\uFFFD"},
                      DecodeCase{"byte_A0", "\xA0", u"\uFFFD"},
                      DecodeCase{"byte_FD", "\xFD", u"\uFFFD"},
                      DecodeCase{"byte_FE", "\xFE", u"\uFFFD"},
                      DecodeCase{"byte_FF", "\xFF", u"\uFFFD"},
                      DecodeCase{"bad_bytes_between_text",
                                 "a\x80\xA0\xFD\xFE\xFF"
                                 "b",
                                 u"a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb"},
                      DecodeCase{"nul", std::string(1, '\0'), std::u16string(1, u'\0')}));

// Random bytes: never a crash or an over-read, and every valid pair and byte
// still decodes as in glibc (checked by re-decoding the pieces).
TEST(Cp932, RandomBytesDecodeSafely) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 40)(rng), '\0');
        for (char& b : bytes) {
            b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        }
        const std::u16string text = DecodeExact(bytes);
        ASSERT_LE(text.size(), bytes.size());
        // Without replacement characters, glibc agrees on the whole input.
        if (text.find(u'\uFFFD') == std::u16string::npos) {
            const std::optional<std::u16string> glibc = GlibcDecode(bytes);
            ASSERT_TRUE(glibc.has_value()) << Hex(bytes);
            ASSERT_EQ(Units(text), Units(*glibc)) << Hex(bytes);
        }
    }
}

// Encoding then decoding a random text gives what glibc gives.
TEST(Cp932, RandomTextsRoundTripAsGlibc) {
    std::mt19937 rng(3);
    for (int round = 0; round < 500; ++round) {
        const std::u16string text = RandomText(rng, 200);
        const std::string encoded = Cp932Encode(text);
        const std::optional<std::u16string> glibc = GlibcDecode(encoded);
        ASSERT_TRUE(glibc.has_value()) << Hex(encoded);
        ASSERT_EQ(Units(DecodeExact(encoded)), Units(*glibc));
    }
}

// --- What the code page holds ---------------------------------------------------

// A BMP code point is held exactly when glibc converts it without refusing
// it; a surrogate on its own never is.
TEST(Cp932, EveryBmpCodePointIsHeldAsGlibcConvertsIt) {
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const auto c = static_cast<char16_t>(cp);
        const bool glibc = GlibcEncodeBmp(std::u16string(1, c)) != "?" || c == u'?';
        ASSERT_EQ(Cp932Holds(cp), glibc && !IsHigh(c) && !IsLow(c)) << Units(std::u16string(1, c));
    }
}

struct HeldCase {
    const char* name;
    char32_t codePoint;
    bool held;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class Cp932Held : public ::testing::TestWithParam<HeldCase> {};

TEST_P(Cp932Held, AsTheTableSays) {
    EXPECT_EQ(Cp932Holds(GetParam().codePoint), GetParam().held);
}

// The edges: characters that map to a neighbour's bytes are held; what has
// no bytes of its own is not.
INSTANTIATE_TEST_SUITE_P(
    Named, Cp932Held,
    ::testing::Values(HeldCase{"yen_00A5", 0x00A5, true}, HeldCase{"overline_203E", 0x203E, true},
                      HeldCase{"wave_dash_301C", 0x301C, true},
                      HeldCase{"minus_2212", 0x2212, true},
                      HeldCase{"halfwidth_katakana_FF71", 0xFF71, true},
                      HeldCase{"ascii_tilde", 0x007E, true}, HeldCase{"nul", 0x0000, true},
                      HeldCase{"e_acute_00E9", 0x00E9, false}, HeldCase{"euro_20AC", 0x20AC, false},
                      HeldCase{"emoji_1F600", 0x1F600, false},
                      HeldCase{"kanji_beyond_bmp_20BB7", 0x20BB7, false},
                      HeldCase{"tag_letter_E0061", 0xE0061, false},
                      HeldCase{"high_surrogate_D83D", 0xD83D, false},
                      HeldCase{"low_surrogate_DE00", 0xDE00, false},
                      HeldCase{"beyond_unicode", 0x110000, false}));

// Walking a text with Cp932FindUnheld finds one character for each '?' the
// encoder writes where the text has none.
TEST(Cp932, FindUnheldFindsEveryQuestionMarkOfTheEncoding) {
    std::mt19937 rng(8);
    for (int round = 0; round < 2000; ++round) {
        const std::u16string text =
            RandomText(rng, std::uniform_int_distribution<std::size_t>(0, 200)(rng));
        std::size_t found = 0;
        for (std::size_t at = Cp932FindUnheld(text); at < text.size();
             at = Cp932FindUnheld(text, at + 1)) {
            ++found;
            if (IsHigh(text[at]) && at + 1 < text.size() && IsLow(text[at + 1])) {
                ++at; // a pair is one character
            }
        }
        const std::string encoded = Cp932Encode(text);
        const auto marks =
            static_cast<std::size_t>(std::count(encoded.begin(), encoded.end(), '?'));
        const auto own = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'?'));
        ASSERT_EQ(found, marks - own) << Units(text);
    }
}

TEST(Cp932, FindUnheldFromAPosition) {
    const std::u16string text = u"aé\u3042\U0001F600b";
    EXPECT_EQ(Cp932FindUnheld(text), 1U);
    EXPECT_EQ(Cp932FindUnheld(text, 2), 3U);
    EXPECT_EQ(Cp932FindUnheld(text, 5), text.size());
    EXPECT_EQ(Cp932FindUnheld(u"", 0), 0U);
    EXPECT_EQ(Cp932FindUnheld(u"\u00A5\u203E\u301C\u2212"), 4U);
}

// The characters whose bytes depend on the converter are those that take
// two bytes here which glibc decodes to another character, their twin: both
// converters write the twin with those bytes, Windows' the character itself
// as '?'.
TEST(Cp932, ConverterDependentCharactersDecodeToTheirTwins) {
    std::u16string dependent;
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        const auto c = static_cast<char16_t>(cp);
        if (IsHigh(c) || IsLow(c)) {
            continue;
        }
        const std::string encoded = GlibcEncodeBmp(std::u16string(1, c));
        std::optional<std::u16string> decoded;
        if (encoded.size() == 2) {
            decoded = GlibcDecode(encoded);
        }
        const char16_t twin =
            decoded && decoded->size() == 1 && (*decoded)[0] != c ? (*decoded)[0] : u'\0';
        ASSERT_EQ(Units(std::u16string(1, platform::WindowsTwin(c))),
                  Units(std::u16string(1, twin)))
            << "U+" << Units(std::u16string(1, c));
        ASSERT_EQ(platform::IsConverterDependent(c), twin != 0);
        if (twin != 0) {
            dependent += c;
            EXPECT_EQ(Hex(GlibcEncodeBmp(std::u16string(1, twin))), Hex(encoded));
        }
    }
    EXPECT_EQ(Units(dependent), Units(u"\u00A2\u00A3\u00AC\u2014\u2016\u2212\u301C"));
}

TEST(Cp932, FindConverterDependentFromAPosition) {
    const std::u16string text = u"\uFF5Ea\u301C\uFF0D\u2212\u00A5";
    EXPECT_EQ(platform::FindConverterDependent(text), 2U);
    EXPECT_EQ(platform::FindConverterDependent(text, 2), 2U);
    EXPECT_EQ(platform::FindConverterDependent(text, 3), 4U);
    EXPECT_EQ(platform::FindConverterDependent(text, 5), text.size());
    EXPECT_EQ(platform::FindConverterDependent(u"", 0), 0U);
}

// Either kind in one search: the nearer of the two searches, from every
// position of random texts that hold both.
TEST(Cp932, FindEitherKindIsTheNearerOfBoth) {
    std::mt19937 rng(22);
    for (int round = 0; round < 500; ++round) {
        const std::u16string text =
            RandomText(rng, std::uniform_int_distribution<std::size_t>(0, 120)(rng));
        for (std::size_t from = 0; from <= text.size(); ++from) {
            ASSERT_EQ(
                platform::FindUnheldOrConverterDependent(text, from),
                std::min(Cp932FindUnheld(text, from), platform::FindConverterDependent(text, from)))
                << Units(text) << "from " << from;
        }
    }
}

struct PrefixCase {
    const char* name;
    std::u16string text;
    std::int64_t bytes;
    std::size_t units;
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
    *os << c.name;
}

class Cp932Prefixes : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(Cp932Prefixes, FitTheBytes) {
    const PrefixCase& c = GetParam();
    const platform::Cp932Prefix prefix = Cp932PrefixWithin(c.text, c.bytes);
    EXPECT_EQ(prefix.units, c.units);
    EXPECT_EQ(prefix.bytes, Cp932ByteLength(std::u16string_view(c.text).substr(0, c.units)));
}

INSTANTIATE_TEST_SUITE_P(
    Named, Cp932Prefixes,
    ::testing::Values(PrefixCase{"ascii", u"abcd", 2, 2}, PrefixCase{"all_fits", u"abcd", 9, 4},
                      PrefixCase{"kana_does_not_split", u"aあb", 2, 1},
                      PrefixCase{"kana_fits", u"aあb", 3, 2},
                      PrefixCase{"halfwidth_katakana", u"ｱｲｳ", 2, 2},
                      PrefixCase{"emoji_one_byte", u"a\U0001F600b", 2, 3},
                      PrefixCase{"emoji_past", u"a\U0001F600b", 1, 1},
                      PrefixCase{"lone_surrogate", std::u16string{u'a', u'\xD83D', u'b'}, 2, 2},
                      PrefixCase{"zero", u"abc", 0, 0}, PrefixCase{"negative", u"abc", -1, 0},
                      PrefixCase{"crlf_bytes", u"a\r\nb", 2, 2}));

// Random texts and budgets: the prefix fits, and one character more would not.
TEST(Cp932, PrefixWithinIsTheLongestThatFits) {
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string text =
            RandomText(rng, std::uniform_int_distribution<std::size_t>(0, 80)(rng));
        const std::int64_t budget = std::uniform_int_distribution<std::int64_t>(-1, 170)(rng);
        const platform::Cp932Prefix prefix = Cp932PrefixWithin(text, budget);
        const std::u16string_view view(text);
        ASSERT_EQ(prefix.bytes, Cp932ByteLength(view.substr(0, prefix.units)));
        ASSERT_LE(prefix.bytes, std::max<std::int64_t>(budget, 0));
        if (prefix.units < text.size()) {
            const bool pair = IsHigh(text[prefix.units]) && prefix.units + 1 < text.size() &&
                              IsLow(text[prefix.units + 1]);
            ASSERT_GT(Cp932ByteLength(view.substr(0, prefix.units + (pair ? 2 : 1))), budget);
            ASSERT_FALSE(prefix.units > 0 && IsHigh(text[prefix.units - 1]) &&
                         IsLow(text[prefix.units]))
                << "split a pair";
        }
    }
}

} // namespace
