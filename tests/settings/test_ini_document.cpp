/*
 * Checks the settings functions that read and edit INI text as code page 932 bytes. FindValue
 * looks a key up, StoreValue returns the edited text or nullopt, CanStore says whether a section,
 * key and value may be written, and CutValue shortens a value without splitting a double-byte
 * character. Each table-driven suite pairs a case struct, a PrintTo that prints only the case
 * name, and a name generator built from that name. FindValue is the reader in every StoreValue
 * check, so the store tests rest on the find tests holding.
 */
#include "settings/ini_document.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using settings::CanStore;
using settings::CutValue;
using settings::FindValue;
using settings::StoreValue;

namespace {

using namespace std::string_literals;

// Code page 932 bytes, spelled out so these tests do not depend on the table.
const std::string A = "\x82\xA0";          // あ
// A parser stepping byte by byte would end a section name at this character's second byte;
// TrailByteThatIsABracket expects the whole pair kept in the name.
const std::string Zo = "\x83\x5D";         // ゾ: its trail byte is ']'
// Folding its trail byte as a letter would make it equal to the bytes 0x83 0x61, which
// TrailByteIsNotFoldedAsALetter and KeyThatOnlyFoldsByTrailByte expect to stay a different key.
const std::string Katakana_A = "\x83\x41"; // ア: its trail byte is 'A'
// Used only with Small_A, in the four-byte unit that TrailBytesThatLookLikeLeads repeats.
const std::string Mu = "\x83\x80";         // ム
const std::string Small_A = "\x83\x40";    // ァ

// Returns count copies of piece back to back; a count of zero or less gives an empty string.
std::string Repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out.append(piece);
    }
    return out;
}

// expected is nullopt when the key must not be found at all, which the suite keeps apart from a
// key whose value is empty.
struct FindCase {
    const char* name;
    std::string ini;
    std::string section;
    std::string key;
    std::optional<std::string> expected;
};

// gtest prints a parameter with this instead of dumping the raw ini bytes, so a failure names its
// case.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindValueTest : public testing::TestWithParam<FindCase> {};

// Comparing optionals makes a missing key and an empty value different results, as MissingKey and
// EmptyValue need.
TEST_P(FindValueTest, FindsWhatAReaderShouldSee) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindValue(c.ini, c.section, c.key), c.expected);
}

// Rules pinned here: CR, LF and CRLF all end lines; section and key names ignore letter case and
// surrounding spaces and tabs; a value is trimmed, then one balanced pair of quotes is stripped;
// ';' starts a comment only as the first non-blank character; the first matching section and the
// first matching key win, so FirstSectionWins finds nothing because its first [Moji] lacks Max; a
// leading UTF-8 BOM is skipped; a lookup name holding a line break or '=' matches no line.
INSTANTIATE_TEST_SUITE_P(
    Format, FindValueTest,
    testing::Values(
        FindCase{"CrLf", "[Moji]\r\nMax=300\r\nByte=1\r\n", "Moji", "Byte", "1"},
        FindCase{"LfOnly", "[Moji]\nMax=300\nByte=1\n", "Moji", "Byte", "1"},
        FindCase{"CrOnly", "[Moji]\rMax=300\rByte=1\r", "Moji", "Byte", "1"},
        FindCase{"MixedBreaksNoFinalBreak", "[A]\r\nx=1\n[Moji]\rMax=7", "Moji", "Max", "7"},
        FindCase{"EmptyFile", "", "Moji", "Max", std::nullopt},
        FindCase{"MissingSection", "[Other]\r\nMax=1\r\n", "Moji", "Max", std::nullopt},
        FindCase{"MissingKey", "[Moji]\r\nByte=1\r\n", "Moji", "Max", std::nullopt},
        FindCase{"KeyOfALaterSection", "[Moji]\r\n[Other]\r\nMax=1\r\n", "Moji", "Max",
                 std::nullopt},
        FindCase{"KeyBeforeAnySection", "Max=1\r\n[Moji]\r\n", "Moji", "Max", std::nullopt},
        FindCase{"NamesIgnoreCase", "[mOJI]\r\nmAX=5\r\n", "Moji", "MAX", "5"},
        FindCase{"SpacesAndTabsAroundNames", " \t[ Moji\t]  \r\n \tMax \t= 5\r\n", " Moji ", "Max ",
                 "5"},
        FindCase{"SpacesAroundValue", "[Moji]\r\nMax=  5 6 \t\r\n", "Moji", "Max", "5 6"},
        FindCase{"QuotesStripped", "[Moji]\r\nMax=\" 5 \"\r\n", "Moji", "Max", " 5 "},
        FindCase{"OnlyOnePairOfQuotes", "[Moji]\r\nMax=\"\"5\"\"\r\n", "Moji", "Max", "\"5\""},
        FindCase{"QuotesThenSpaces", "[Moji]\r\nMax=  \"a\"  \r\n", "Moji", "Max", "a"},
        FindCase{"LoneQuoteKept", "[Moji]\r\nMax=\"\r\n", "Moji", "Max", "\""},
        FindCase{"UnbalancedQuoteKept", "[Moji]\r\nMax=\"5\r\n", "Moji", "Max", "\"5"},
        FindCase{"EmptyValue", "[Moji]\r\nMax=\r\n", "Moji", "Max", ""},
        FindCase{"BlankValue", "[Moji]\r\nMax=   \r\n", "Moji", "Max", ""},
        FindCase{"EmptyQuotes", "[Moji]\r\nMax=\"\"\r\n", "Moji", "Max", ""},
        FindCase{"EqualsInValue", "[Moji]\r\nMax=a=b\r\n", "Moji", "Max", "a=b"},
        FindCase{"SemicolonInValueIsNotAComment", "[Moji]\r\nMax=1 ; x\r\n", "Moji", "Max",
                 "1 ; x"},
        FindCase{"CommentedKey", "[Moji]\r\n;Max=1\r\n", "Moji", "Max", std::nullopt},
        FindCase{"IndentedComment", "[Moji]\r\n  ; Max=1\r\nMax=2\r\n", "Moji", "Max", "2"},
        FindCase{"CommentedSection", ";[Moji]\r\nMax=1\r\n", "Moji", "Max", std::nullopt},
        FindCase{"LineWithoutEquals", "[Moji]\r\nMax\r\n", "Moji", "Max", std::nullopt},
        FindCase{"FirstKeyWins", "[Moji]\r\nMax=1\r\nmax=2\r\n", "Moji", "Max", "1"},
        FindCase{"FirstSectionWins", "[Moji]\r\nByte=1\r\n[MOJI]\r\nMax=2\r\n", "Moji", "Max",
                 std::nullopt},
        FindCase{"FirstSectionWinsForItsKeys", "[Moji]\r\nMax=1\r\n[Moji]\r\nMax=2\r\n", "Moji",
                 "Max", "1"},
        FindCase{"kUtf8Bom", "\xEF\xBB\xBF[Moji]\r\nMax=5\r\n", "Moji", "Max", "5"},
        FindCase{"SectionWithoutClosingBracket", "[Moji\r\nMax=5\r\n", "Moji", "Max", "5"},
        FindCase{"TextAfterClosingBracket", "[Moji] x\r\nMax=5\r\n", "Moji", "Max", "5"},
        FindCase{"EmptySectionName", "[]\r\nMax=5\r\n", "", "Max", "5"},
        FindCase{"TrailByteThatIsABracket", "[" + Zo + "]\r\nMax=5\r\n", Zo, "Max", "5"},
        FindCase{"TrailByteIsNotFoldedAsALetter", "[Moji]\r\n" + Katakana_A + "=5\r\n", "Moji",
                 "\x83\x61", std::nullopt},
        FindCase{"LettersFoldBesideDoubleByte", "[Moji]\r\n" + Katakana_A + "x=5\r\n", "Moji",
                 Katakana_A + "X", "5"},
        FindCase{"DoubleByteValue", "[Moji]\r\nMax=" + A + Zo + "\r\n", "Moji", "Max", A + Zo},
        FindCase{"LeadByteBeforeLineBreak", "[Moji]\r\nMax=\x83\r\nByte=1\r\n", "Moji", "Byte",
                 "1"},
        FindCase{"NulInOtherLines", "\0\0[x\0]\r\n[Moji]\r\nM\0=1\r\nMax=2\0\r\n"s, "Moji", "Max",
                 "2\0"s},
        FindCase{"LookupWithLineBreak", "[Moji]\r\nMax=1\r\n", "Moji", "Max\r\n", std::nullopt},
        FindCase{"LookupWithEquals", "[Moji]\r\nMax=1=2\r\n", "Moji", "Max=1", std::nullopt}),
    [](const testing::TestParamInfo<FindCase>& param) { return std::string(param.param.name); });

// maxBytes is the byte limit given to CutValue; every case here uses 254.
struct CutCase {
    const char* name;
    std::string value;
    std::size_t maxBytes;
    std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutValueTest : public testing::TestWithParam<CutCase> {};

// A value over the limit is shortened so that no double-byte character is split by the limit.
TEST_P(CutValueTest, CutsAtACharacterBoundary) {
    const CutCase& c = GetParam();
    EXPECT_EQ(CutValue(c.value, c.maxBytes), c.expected);
}

// Worked cuts: DoubleByteWouldBeSplit is 253 + 2 = 255 bytes, and keeping the pair would end at
// byte 255, so only the 253 letters stay; OddStartDoubleByte is 1 + 254 = 255 bytes, so one letter
// and 126 pairs, 253 bytes, remain; in TrailBytesThatLookLikeLeads 80 four-byte units are 320
// bytes, and 63 units plus one Mu make exactly 254. Half-width katakana bytes count singly, a NUL
// ends the value, and a lone lead byte that fits the limit is kept.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CutValueTest,
    testing::Values(
        CutCase{"Short", "300", 254, "300"}, CutCase{"Empty", "", 254, ""},
        CutCase{"Exactly254", std::string(254, 'a'), 254, std::string(254, 'a')},
        CutCase{"Ascii255", std::string(255, 'a'), 254, std::string(254, 'a')},
        CutCase{"Ascii300", std::string(300, 'a'), 254, std::string(254, 'a')},
        CutCase{"DoubleByteFits", std::string(252, 'a') + A, 254, std::string(252, 'a') + A},
        CutCase{"DoubleByteWouldBeSplit", std::string(253, 'a') + A, 254, std::string(253, 'a')},
        CutCase{"AllDoubleByte254", Repeat(A, 127), 254, Repeat(A, 127)},
        CutCase{"AllDoubleByte300", Repeat(A, 150), 254, Repeat(A, 127)},
        CutCase{"OddStartDoubleByte", "a" + Repeat(Zo, 127), 254, "a" + Repeat(Zo, 126)},
        CutCase{"TrailBytesThatLookLikeLeads", Repeat(Mu + Small_A, 80), 254,
                Repeat(Mu + Small_A, 63) + Mu},
        CutCase{"HalfWidthKatakanaIsOneByte", std::string(300, '\xB1'), 254,
                std::string(254, '\xB1')},
        CutCase{"StopsAtNul", "ab\0cd"s, 254, "ab"},
        CutCase{"LoneLeadByteAtEnd", std::string(253, 'a') + "\x83", 254,
                std::string(253, 'a') + "\x83"}),
    [](const testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

// expected is the whole text after the edit, so a change to any byte outside the edited line fails
// the case.
struct StoreCase {
    const char* name;
    std::string ini;
    std::string section;
    std::string key;
    std::string value;
    std::string expected;
};

void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreValueTest : public testing::TestWithParam<StoreCase> {};

// Beyond the exact bytes, the value must also read back, which ties every expected text to the
// reader's rules.
TEST_P(StoreValueTest, ChangesOnlyWhatItMust) {
    const StoreCase& c = GetParam();
    const std::optional<std::string> stored = StoreValue(c.ini, c.section, c.key, c.value);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, c.expected);
    EXPECT_EQ(FindValue(*stored, c.section, c.key), c.value);
}

// Hand-written text that StoreValue must pass through byte for byte: a comment and a key before
// any section, odd spacing and a quoted value, a line without '=', a commented Byte key, a blank
// line and a comment ending [Moji], and a last line whose value holds a bracket trail byte.
const std::string Foreign = "; written by hand\r\n"
                            "top=level\r\n"
                            "\r\n"
                            "[Other]  \r\n"
                            "  odd   spacing = \" kept \"   \r\n"
                            "junk line\r\n"
                            "[Moji]\r\n"
                            "unknown=1\r\n"
                            "Max  =  100  \r\n"
                            ";Byte=1\r\n"
                            "\r\n"
                            "; about the last section\r\n"
                            "[Last]\r\n"
                            "x=\x83\x5D\xFF\x80\r\n";

// Edits pinned here: a replaced value keeps its line up to where the old value began, such as "Max
// =  ", and drops what followed; a new key goes right after the section's last key line, or after
// the header, ahead of trailing blanks and comments; new lines end in CRLF even in an LF file, and
// a last line without a break gets one first; a value with outer blanks or outer quotes is written
// inside quotes, a single inner quote is not; a BOM stays in front.
INSTANTIATE_TEST_SUITE_P(
    Edits, StoreValueTest,
    testing::Values(
        StoreCase{"NewFile", "", "Moji", "Max", "300", "[Moji]\r\nMax=300\r\n"},
        StoreCase{"NewKeyAfterTheLast", "[Moji]\r\nMax=300\r\n", "Moji", "Byte", "1",
                  "[Moji]\r\nMax=300\r\nByte=1\r\n"},
        StoreCase{"ReplaceKeepsEveryOtherByte", Foreign, "moji", "MAX", "5",
                  "; written by hand\r\ntop=level\r\n\r\n[Other]  \r\n  odd   spacing = \" kept "
                  "\"   \r\njunk line\r\n[Moji]\r\nunknown=1\r\nMax  =  5\r\n;Byte=1\r\n\r\n; "
                  "about the last section\r\n[Last]\r\nx=\x83\x5D\xFF\x80\r\n"},
        StoreCase{"NewKeyBeforeTrailingBlankAndComments", Foreign, "Moji", "Byte", "1",
                  "; written by hand\r\ntop=level\r\n\r\n[Other]  \r\n  odd   spacing = \" kept "
                  "\"   \r\njunk line\r\n[Moji]\r\nunknown=1\r\nMax  =  100  \r\nByte=1\r\n;Byte="
                  "1\r\n\r\n; about the last section\r\n[Last]\r\nx=\x83\x5D\xFF\x80\r\n"},
        StoreCase{"NewSectionAtTheEnd", Foreign, "New", "k", "v", Foreign + "[New]\r\nk=v\r\n"},
        StoreCase{"LfOnlyLinesKeepTheirBreaks", "[Moji]\nMax=1\nByte=0\n", "Moji", "Max", "2",
                  "[Moji]\nMax=2\nByte=0\n"},
        StoreCase{"CrOnlyLinesKeepTheirBreaks", "[Moji]\rMax=1\rByte=0\r", "Moji", "Byte", "1",
                  "[Moji]\rMax=1\rByte=1\r"},
        StoreCase{"NewKeyInLfFile", "[Moji]\nMax=1\n[B]\n", "Moji", "Byte", "0",
                  "[Moji]\nMax=1\nByte=0\r\n[B]\n"},
        StoreCase{"NewKeyInEmptySection", "[Moji]\r\n[B]\r\n", "Moji", "Byte", "0",
                  "[Moji]\r\nByte=0\r\n[B]\r\n"},
        StoreCase{"NewKeyWhenLastLineHasNoBreak", "[Moji]\r\nMax=1", "Moji", "Byte", "0",
                  "[Moji]\r\nMax=1\r\nByte=0\r\n"},
        StoreCase{"NewSectionWhenLastLineHasNoBreak", "[A]\nx=1", "Moji", "Max", "5",
                  "[A]\nx=1\r\n[Moji]\r\nMax=5\r\n"},
        StoreCase{"BomKeptOnReplace", "\xEF\xBB\xBF[Moji]\r\nMax=1\r\n", "Moji", "Max", "2",
                  "\xEF\xBB\xBF[Moji]\r\nMax=2\r\n"},
        StoreCase{"BomOnlyFile", "\xEF\xBB\xBF", "Moji", "Max", "2",
                  "\xEF\xBB\xBF[Moji]\r\nMax=2\r\n"},
        StoreCase{"FirstOfDuplicateSections", "[Moji]\r\nMax=1\r\n[moji]\r\nByte=1\r\n", "Moji",
                  "Byte", "0", "[Moji]\r\nMax=1\r\nByte=0\r\n[moji]\r\nByte=1\r\n"},
        StoreCase{"FirstOfDuplicateKeys", "[Moji]\r\nMax=1\r\nMax=2\r\n", "Moji", "Max", "3",
                  "[Moji]\r\nMax=3\r\nMax=2\r\n"},
        StoreCase{"NamesTrimmed", "", " Moji ", " Max\t", "1", "[Moji]\r\nMax=1\r\n"},
        StoreCase{"SpacingBeforeValueKept", "[Moji]\r\n\tMax\t= \"old\" \r\n", "Moji", "Max", "new",
                  "[Moji]\r\n\tMax\t= new\r\n"},
        StoreCase{"BlankValueReplaced", "[Moji]\r\nMax= \t\r\n", "Moji", "Max", "1",
                  "[Moji]\r\nMax= \t1\r\n"},
        StoreCase{"EmptyValueIsKept", "[Moji]\r\nMax=300\r\n", "Moji", "Max", "",
                  "[Moji]\r\nMax=\r\n"},
        StoreCase{"LeadingSpaceQuoted", "", "Moji", "Max", " 3", "[Moji]\r\nMax=\" 3\"\r\n"},
        StoreCase{"TrailingTabQuoted", "", "Moji", "Max", "3\t", "[Moji]\r\nMax=\"3\t\"\r\n"},
        StoreCase{"SurroundingQuotesQuoted", "", "Moji", "Max", "\"3\"",
                  "[Moji]\r\nMax=\"\"3\"\"\r\n"},
        StoreCase{"InnerQuoteNotQuoted", "", "Moji", "Max", "\"3", "[Moji]\r\nMax=\"3\r\n"},
        StoreCase{"BracketTrailByteSection", "", Zo, "Max", "1", "[" + Zo + "]\r\nMax=1\r\n"},
        // Both bytes form one character, so the bracket after them is free.
        StoreCase{"SectionEndsInTwoLeadBytes", "", "\x81\x81", "Max", "1",
                  "[\x81\x81]\r\nMax=1\r\n"},
        StoreCase{"KeyThatOnlyFoldsByTrailByte", "[Moji]\r\n\x83\x61=1\r\n", "Moji", Katakana_A,
                  "2", "[Moji]\r\n\x83\x61=1\r\n" + Katakana_A + "=2\r\n"},
        StoreCase{"JunkBytesKept", "\0\xFF\x81[Moji]\r\n\x81\r\n[Moji]\r\nMax=\0\r\n"s, "Moji",
                  "Max", "1", "\0\xFF\x81[Moji]\r\n\x81\r\n[Moji]\r\nMax=1\r\n"s}),
    [](const testing::TestParamInfo<StoreCase>& param) { return std::string(param.param.name); });

// The second call edits the first call's output, so Byte lands after Max, not before it.
TEST(StoreValue, NewFileHoldsKeysInTheOrderWritten) {
    std::optional<std::string> ini = StoreValue("", "Moji", "Max", "256");
    ASSERT_TRUE(ini);
    ini = StoreValue(*ini, "Moji", "Byte", "0");
    ASSERT_TRUE(ini);
    EXPECT_EQ(*ini, "[Moji]\r\nMax=256\r\nByte=0\r\n");
}

// Inputs that CanStore must refuse; each is stored against the same two-line file.
struct RefusedCase {
    const char* name;
    std::string section;
    std::string key;
    std::string value;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

// StoreValue refuses the same inputs as CanStore, returning nullopt instead of any text.
TEST_P(RefusedTest, WouldInjectLinesSoIsNotStored) {
    const RefusedCase& c = GetParam();
    EXPECT_FALSE(CanStore(c.section, c.key, c.value));
    EXPECT_EQ(StoreValue("[Moji]\r\nMax=1\r\n", c.section, c.key, c.value), std::nullopt);
}

// A CR, LF or NUL in any of the three is refused. Otherwise ']' would close the section name
// early, '=' would end the key early, and an empty or blank key, or one starting with ';' or '[',
// would read as no key, a comment or a section. Names are trimmed first, so "Moji\x83 " ends in a
// lone lead byte; in "\x81\x81\x81" the first two bytes pair and the third is alone.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedTest,
    testing::Values(RefusedCase{"LfInValue", "Moji", "Max", "1\n[Moji]\nByte=1"},
                    RefusedCase{"CrInValue", "Moji", "Max", "1\r"},
                    RefusedCase{"NulInValue", "Moji", "Max", "1\0 2"s},
                    RefusedCase{"LfInSection", "Mo\nji", "Max", "1"},
                    RefusedCase{"CrInKey", "Moji", "M\rax", "1"},
                    RefusedCase{"NulInKey", "Moji", "M\0ax"s, "1"},
                    RefusedCase{"BracketInSection", "Moji]x", "Max", "1"},
                    // "[\x81]" would read as a section named "\x81]": the lead
                    // byte takes the closing bracket as its trail byte.
                    RefusedCase{"SectionEndsInLoneLeadByte", "\x81", "Max", "1"},
                    RefusedCase{"SectionEndsInLoneLeadByteBeforeBlank", "Moji\x83 ", "Max", "1"},
                    RefusedCase{"SectionEndsInLeadByteAfterAPair", "\x81\x81\x81", "Max", "1"},
                    RefusedCase{"EqualsInKey", "Moji", "Max=2", "1"},
                    RefusedCase{"EmptyKey", "Moji", "", "1"},
                    RefusedCase{"BlankKey", "Moji", " \t", "1"},
                    RefusedCase{"KeyLooksLikeAComment", "Moji", " ;Max", "1"},
                    RefusedCase{"KeyLooksLikeASection", "Moji", "[Max", "1"}),
    [](const testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

// Whatever the file held before, a stored value must read back unchanged.
class RoundTripTest : public testing::TestWithParam<std::tuple<std::string, std::string>> {};

// Byte must read as it did before the store, so writing Max never disturbs a neighbouring key,
// whether Byte was absent, plain or spaced in an LF file.
TEST_P(RoundTripTest, StoredValueReadsBack) {
    const auto& [ini, value] = GetParam();
    const std::optional<std::string> stored = StoreValue(ini, "Moji", "Max", value);
    ASSERT_TRUE(stored);
    EXPECT_EQ(FindValue(*stored, "Moji", "Max"), value);
    EXPECT_EQ(FindValue(*stored, "Moji", "Byte"), FindValue(ini, "Moji", "Byte"));
}

// testing::Combine pairs each of the 5 files with each of the 16 values, 80 cases; the 300-byte
// value must read back whole, so storing does not cut a value to any limit.
INSTANTIATE_TEST_SUITE_P(
    Values, RoundTripTest,
    testing::Combine(testing::Values(""s, "[Moji]\r\nMax=old\r\nByte=1\r\n"s,
                                     "[moji]\nByte = 2\nmax = \" q \"\n"s, "[Other]\r\nMax=1\r\n"s,
                                     "[Moji]\r\nByte=3"s),
                     testing::Values(""s, " "s, "  a"s, "a  "s, "\t a \t"s, "\""s, "\"\""s,
                                     "\"a\""s, " \"a\" "s, "a\"b"s, "\"a"s, "="s, ";x"s, "[x]"s,
                                     A + Zo + Katakana_A, std::string(300, 'z'))));

// Deterministic junk: random bytes weighted towards the ones the format cares
// about, so line breaks, brackets, quotes and lead bytes meet in every order.
std::string Junk(std::uint32_t seed, std::size_t size) {
    // Listed with braces, not as a string literal, so there is no terminating NUL and sizeof
    // counts exactly the 20 entries.
    static const char interesting[] = {'\r',   '\n',   '[',    ']',    '=',    ';',    '"',
                                       ' ',    '\t',   '\0',   'M',    'a',    '\x81', '\x83',
                                       '\x5D', '\xEF', '\xBB', '\xBF', '\xFC', '\x7F'};
    // std::mt19937 yields the same sequence for a seed with every standard library, so each seed
    // builds the same text every run.
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t r = random();
        // When r is divisible by 3 the byte is bits 8 to 15 of r, any value at all; the other two
        // draws in three pick an entry of the table.
        out.push_back(r % 3 == 0 ? static_cast<char>(r >> 8)
                                 : interesting[(r >> 8) % sizeof(interesting)]);
    }
    return out;
}

// Built only by the test that uses it: every test runs in a process of its
// own, and these files are megabytes long.
struct HostileCase {
    const char* name;
    // make builds the input only when its test runs, so instantiating the suite allocates none of
    // the large strings.
    std::string (*make)();
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileTest : public testing::TestWithParam<HostileCase> {};

// Three values, a plain number, one with outer blanks and quotes, and an empty one, are each
// stored into the same unmodified input.
TEST_P(HostileTest, StoredValueReadsBackAndTheRestIsKept) {
    const std::string ini = GetParam().make();
    for (const std::string& value : {"300"s, " \"x\" "s, ""s}) {
        const std::optional<std::string> stored = StoreValue(ini, "Moji", "Max", value);
        ASSERT_TRUE(stored);
        EXPECT_EQ(FindValue(*stored, "Moji", "Max"), value);
        // Any other key reads as before.
        EXPECT_EQ(FindValue(*stored, "Moji", "Byte"), FindValue(ini, "Moji", "Byte"));
        // ManySections and the junk can hold a section named a with a key M; its reading must not
        // change either.
        EXPECT_EQ(FindValue(*stored, "a", "M"), FindValue(ini, "a", "M"));
        EXPECT_LE(CutValue(*FindValue(*stored, "Moji", "Max")).size(), settings::kMaxValueBytes);
    }
}

// A template turns each seed into a plain function that fits make; seed 89 builds 89 * 997 = 88733
// bytes.
template <std::uint32_t Seed> std::string SeededJunk() {
    return Junk(Seed, Seed * 997);
}

// Sizes: OneLongLine carries 3 << 20 = 3145728 x bytes, the single-character cases 1 << 20 =
// 1048576 each, ManySections 100000 repeats of an 18-byte piece, 1.8 million bytes, and BigJunk 4
// << 20 = 4194304.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileTest,
    testing::Values(
        HostileCase{"AllNul", [] { return std::string(100000, '\0'); }},
        HostileCase{"OneLongLine", [] { return "[Moji]\r\nMax=" + std::string(3 << 20, 'x'); }},
        HostileCase{"OpenBrackets", [] { return std::string(1 << 20, '['); }},
        HostileCase{"LeadBytesOnly", [] { return std::string(1 << 20, '\x81'); }},
        HostileCase{"ManySections", [] { return Repeat("[Moji]\r\n[a]\r\nM=1\r\n", 100000); }},
        HostileCase{"ManyLineBreaks",
                    [] { return std::string(1 << 20, '\r') + std::string(1 << 20, '\n'); }},
        HostileCase{"Junk", SeededJunk<1>}, HostileCase{"Junk", SeededJunk<2>},
        HostileCase{"Junk", SeededJunk<3>}, HostileCase{"Junk", SeededJunk<5>},
        HostileCase{"Junk", SeededJunk<8>}, HostileCase{"Junk", SeededJunk<13>},
        HostileCase{"Junk", SeededJunk<21>}, HostileCase{"Junk", SeededJunk<34>},
        HostileCase{"Junk", SeededJunk<55>}, HostileCase{"Junk", SeededJunk<89>},
        HostileCase{"BigJunk", [] { return Junk(99, 4 << 20); }}),
    [](const testing::TestParamInfo<HostileCase>& param) {
        // Several cases share the name Junk, and gtest rejects duplicate test names, so the index
        // is appended: Junk6 to Junk15, then BigJunk16.
        return std::string(param.param.name) + std::to_string(param.index);
    });

} // namespace
