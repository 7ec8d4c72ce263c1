#include "platform/text/cp932.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

#include "platform/text/cp932_table.inc"

// Number of set bits of kTwoByteBits before word w: with it, the rank of a code
// point in the set (its index in kEncodeTwoByte) takes one popcount.
constexpr std::array<std::uint16_t, kTwoByteBits.size()> kRankBase = [] {
    std::array<std::uint16_t, kTwoByteBits.size()> base{};
    unsigned count = 0;
    for (std::size_t w = 0; w < kTwoByteBits.size(); ++w) {
        base[w] = static_cast<std::uint16_t>(count);
        count += static_cast<unsigned>(std::popcount(kTwoByteBits[w]));
    }
    return base;
}();
static_assert(kRankBase.back() + std::popcount(kTwoByteBits.back()) == kTwoByteCount);

constexpr bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// 1 when the code point takes two bytes, 0 otherwise.
constexpr unsigned TwoByte(char16_t c) {
    return static_cast<unsigned>(kTwoByteBits[c >> 6] >> (c & 63)) & 1U;
}

constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsTrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Index of a lead/trail pair in kDecode: 188 trail bytes per lead byte.
constexpr std::size_t DecodeIndex(unsigned char lead, unsigned char trail) {
    const std::size_t row = lead < 0xA0 ? lead - 0x81U : lead - 0xC1U;
    const std::size_t column = trail < 0x7F ? trail - 0x40U : trail - 0x41U;
    return row * 188 + column;
}

// --- Counting ---------------------------------------------------------------
//
// Bytes = units + (units that take two bytes) - (valid surrogate pairs): every
// unit starts at one byte, surrogates never take two, and a pair's two units
// make one '?'. A pair is a high surrogate directly followed by a low one, so
// pairs never overlap and can be counted at their low surrogate.
//
// The count runs on the whole text at every mouse movement, so it is built for
// speed: one table lookup per unit and nothing else in the common case.
// kCountTable gives each unit 1 when it takes two bytes, 0 when it takes one,
// and kSurrogateMark for a surrogate. A block of at most kBlockUnits units
// sums to (two-byte units) + kSurrogateMark * (surrogates) with the two-byte
// units below the mark, so a block without surrogates needs no further look,
// and only a block with one is searched for pairs.

constexpr unsigned kSurrogateMark = 250; // fits the table's bytes
constexpr std::size_t kBlockUnits = 248; // a multiple of 8, below kSurrogateMark
static_assert(kSurrogateMark <= 255 && kBlockUnits < kSurrogateMark && kBlockUnits % 8 == 0);

// The bitset spread to a byte per code point (64 KiB, built at compile time):
// a lookup is one load, where a bit takes a shift and a mask more. Compilers
// bound the steps of a constant evaluation, so the build visits only the words
// of the bitset that have a bit set (390 of 1024) and the surrogates.
constexpr std::array<std::uint8_t, 0x10000> kCountTable = [] {
    std::array<std::uint8_t, 0x10000> table{};
    for (std::size_t w = 0; w < kTwoByteBits.size(); ++w) {
        for (std::uint64_t bits = kTwoByteBits[w]; bits != 0; bits &= bits - 1) {
            table[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = 1;
        }
    }
    for (std::size_t c = 0xD800; c <= 0xDFFF; ++c) {
        table[c] = kSurrogateMark;
    }
    return table;
}();

std::uint64_t Load4Units(const char16_t* p) {
    std::uint64_t four;
    std::memcpy(&four, p, sizeof four);
    return four;
}

// Whether p[0, n) is all ASCII. Gives up at once on a block that does not
// start with 8 ASCII units, so text that is mostly Japanese pays next to
// nothing for it; the rest of the check is one pass the compiler vectorizes.
bool IsAsciiBlock(const char16_t* p, std::size_t n) {
    constexpr std::uint64_t kNonAsciiBits = 0xFF80FF80FF80FF80ULL;
    if (n >= 8 && ((Load4Units(p) | Load4Units(p + 4)) & kNonAsciiBits) != 0) {
        return false;
    }
    unsigned bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        bits |= p[i];
    }
    return (bits & 0xFF80U) == 0;
}

// Sum of kCountTable over p[0, n), n <= kBlockUnits.
unsigned SumBlock(const char16_t* p, std::size_t n) {
    // Four accumulators keep the additions independent of each other.
    unsigned a0 = 0;
    unsigned a1 = 0;
    unsigned a2 = 0;
    unsigned a3 = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Half the units taken apart from one 64-bit load, half loaded one by
        // one: that keeps both the load ports and the ALUs busy. (Each 16-bit
        // lane of `four` is one unit whatever the byte order; only the sum
        // matters.)
        const std::uint64_t four = Load4Units(p + i);
        a0 += kCountTable[four & 0xFFFF];
        a1 += kCountTable[(four >> 16) & 0xFFFF];
        a2 += kCountTable[(four >> 32) & 0xFFFF];
        a3 += kCountTable[four >> 48];
        a0 += kCountTable[p[i + 4]];
        a1 += kCountTable[p[i + 5]];
        a2 += kCountTable[p[i + 6]];
        a3 += kCountTable[p[i + 7]];
    }
    for (; i < n; ++i) {
        a0 += kCountTable[p[i]];
    }
    return a0 + a1 + a2 + a3;
}

// Pairs whose low surrogate lies in text[begin, end).
std::int64_t PairsEndingIn(const char16_t* text, std::size_t begin, std::size_t end) {
    std::int64_t pairs = 0;
    for (std::size_t i = std::max<std::size_t>(begin, 1); i < end; ++i) {
        if (IsLowSurrogate(text[i]) && IsHighSurrogate(text[i - 1])) {
            ++pairs;
        }
    }
    return pairs;
}

// --- Holding ----------------------------------------------------------------

// Bit c is set when code page 932 holds BMP code point c: ASCII, the two-byte
// set and the one-byte mappings beyond ASCII. Surrogates are never set.
constexpr std::array<std::uint64_t, 1024> kHeldBits = [] {
    std::array<std::uint64_t, 1024> bits = kTwoByteBits;
    bits[0] = ~std::uint64_t{0};
    bits[1] = ~std::uint64_t{0};
    for (const OneByteMapping& mapping : kEncodeOneByte) {
        bits[mapping.codePoint >> 6] |= std::uint64_t{1} << (mapping.codePoint & 63);
    }
    return bits;
}();

constexpr bool Held(char16_t c) {
    return ((kHeldBits[c >> 6] >> (c & 63)) & 1U) != 0;
}

// The same without the characters whose bytes depend on the converter.
constexpr std::array<std::uint64_t, 1024> kPlainBits = [] {
    std::array<std::uint64_t, 1024> bits = kHeldBits;
    for (const ConverterDependent& pair : kConverterDependent) {
        bits[pair.character >> 6] &= ~(std::uint64_t{1} << (pair.character & 63));
    }
    return bits;
}();

// The same spread to a byte per code point, as kCountTable is: the counting
// model looks for either kind in every unit it measures, and one load a unit
// with a test every eight units is a third of the work of a bit's lookup and
// test at each. Built from the set words only, as kCountTable is.
constexpr std::array<std::uint8_t, 0x10000> kPlainTable = [] {
    std::array<std::uint8_t, 0x10000> table{};
    for (std::size_t w = 0; w < kPlainBits.size(); ++w) {
        for (std::uint64_t bits = kPlainBits[w]; bits != 0; bits &= bits - 1) {
            table[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = 1;
        }
    }
    return table;
}();

// --- Encoding ---------------------------------------------------------------

std::uint16_t EncodeTwoByte(char16_t c) {
    const std::uint64_t word = kTwoByteBits[c >> 6];
    const std::uint64_t below = word & ((std::uint64_t{1} << (c & 63)) - 1);
    return kEncodeTwoByte[kRankBase[c >> 6] + static_cast<unsigned>(std::popcount(below))];
}

// The byte of a code point that is neither ASCII nor two bytes: '?' unless
// it is one of the non-ASCII one-byte mappings.
char EncodeOneByte(char16_t c) {
    const auto* it = std::lower_bound(
        kEncodeOneByte.begin(), kEncodeOneByte.end(), c,
        [](const OneByteMapping& m, char16_t value) { return m.codePoint < value; });
    if (it != kEncodeOneByte.end() && it->codePoint == c) {
        return static_cast<char>(it->byte);
    }
    return '?';
}

} // namespace

std::int64_t Cp932ByteLength(std::u16string_view text) noexcept {
    const char16_t* const data = text.data();
    const std::size_t n = text.size();
    auto bytes = static_cast<std::int64_t>(n);
    for (std::size_t begin = 0; begin < n; begin += kBlockUnits) {
        const std::size_t end = std::min(n, begin + kBlockUnits);
        if (IsAsciiBlock(data + begin, end - begin)) {
            continue; // one byte a unit, no surrogates
        }
        const unsigned sum = SumBlock(data + begin, end - begin);
        bytes += sum % kSurrogateMark;
        if (sum >= kSurrogateMark) {
            bytes -= PairsEndingIn(data, begin, end);
        }
    }
    return bytes;
}

std::string Cp932Encode(std::u16string_view text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(Cp932ByteLength(text)));
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (TwoByte(c) != 0) {
            const std::uint16_t bytes = EncodeTwoByte(c);
            out.push_back(static_cast<char>(bytes >> 8));
            out.push_back(static_cast<char>(bytes & 0xFF));
        } else if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
            out.push_back('?'); // a code point beyond the BMP: code page 932 has none
            ++i;
        } else {
            out.push_back(EncodeOneByte(c)); // '?' for a lone surrogate too
        }
    }
    return out;
}

bool Cp932Holds(char32_t codePoint) noexcept {
    return codePoint <= 0xFFFF && Held(static_cast<char16_t>(codePoint));
}

std::size_t Cp932FindUnheld(std::u16string_view text, std::size_t from) noexcept {
    // A pair and a lone surrogate alike start at a surrogate, which is never
    // held, so the search is one lookup a unit.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!Held(text[i])) {
            return i;
        }
    }
    return text.size();
}

std::size_t FindConverterDependent(std::u16string_view text, std::size_t from) noexcept {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (IsConverterDependent(text[i])) {
            return i;
        }
    }
    return text.size();
}

std::size_t FindUnheldOrConverterDependent(std::u16string_view text, std::size_t from) noexcept {
    const char16_t* const p = text.data();
    const std::size_t n = text.size();
    std::size_t i = from;
    // Eight units at a time until a group holds one of them; the loop below
    // then finds it within the group.
    for (; i + 8 <= n; i += 8) {
        const unsigned plain = kPlainTable[p[i]] & kPlainTable[p[i + 1]] & kPlainTable[p[i + 2]] &
                               kPlainTable[p[i + 3]] & kPlainTable[p[i + 4]] &
                               kPlainTable[p[i + 5]] & kPlainTable[p[i + 6]] & kPlainTable[p[i + 7]];
        if (plain == 0) {
            break;
        }
    }
    for (; i < n; ++i) {
        if (kPlainTable[p[i]] == 0) {
            return i;
        }
    }
    return n;
}

Cp932Prefix Cp932PrefixWithin(std::u16string_view text, std::int64_t bytes) noexcept {
    Cp932Prefix prefix;
    const std::size_t n = text.size();
    while (prefix.units < n) {
        const char16_t c = text[prefix.units];
        std::size_t units = 1;
        const std::int64_t size = TwoByte(c) != 0 ? 2 : 1;
        if (IsHighSurrogate(c) && prefix.units + 1 < n && IsLowSurrogate(text[prefix.units + 1])) {
            units = 2; // one '?' for the pair
        }
        if (prefix.bytes + size > bytes) {
            break;
        }
        prefix.bytes += size;
        prefix.units += units;
    }
    return prefix;
}

// Decoding, byte by byte:
//   00-7F         U+0000-U+007F
//   A1-DF         half-width katakana U+FF61-U+FF9F
//   80, A0, FD-FF one U+FFFD each (glibc gives them no meaning)
//   lead byte (81-9F, E0-FC) followed by a byte t:
//     - a pair in the table: its code point, both bytes consumed;
//     - anything else (t not a trail byte, or a pair without a mapping): one
//       U+FFFD. If t is ASCII (00-7F) only the lead byte is consumed and t is
//       decoded on its own; otherwise t is consumed with it;
//   lead byte as the last byte: one U+FFFD.
// So every error gives exactly one U+FFFD and an ASCII byte is never swallowed
// by a bad lead byte (the error handling of the WHATWG Encoding Standard's
// Shift_JIS decoder). Every read is bounds-checked against bytes.size().
std::u16string Cp932Decode(std::string_view bytes) {
    constexpr char16_t kReplacement = 0xFFFD;
    std::u16string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            out.push_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)));
            ++i;
        } else if (!IsLeadByte(b)) {
            out.push_back(kReplacement);
            ++i;
        } else if (i + 1 == n) {
            out.push_back(kReplacement);
            ++i;
        } else {
            const auto t = static_cast<unsigned char>(bytes[i + 1]);
            const char16_t c = IsTrailByte(t) ? kDecode[DecodeIndex(b, t)] : char16_t{0};
            if (c != 0) {
                out.push_back(c);
                i += 2;
            } else {
                out.push_back(kReplacement);
                i += t < 0x80 ? 1 : 2;
            }
        }
    }
    return out;
}

} // namespace platform
