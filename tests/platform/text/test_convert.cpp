/*
 * Tests the conversion of text to numbers against tables of cases. Each parameterized case checks
 * that IsNumeric and ToLong agree on whether the text is a number, and for Ok cases checks the
 * rounded 32-bit value. The cases fall into three groups: accepted forms (signs, tab or
 * ideographic space around the number, fullwidth digits, commas between digits, fractions rounded
 * half to even), rejected forms, and the edges of the 32-bit range. Separate tests cover
 * DecimalText over the whole 64-bit range, ToInteger's 16-bit range, and UnitFromSetting's mapping
 * of stored text to a check box value.
 */
#include "platform/text/convert.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>

namespace {

using platform::ToLongStatus;

struct NumberCase {
    const char* name;
    std::u16string text;
    ToLongStatus status;
    // Compared only when status is Ok; the rejected and out-of-range cases carry 0, which is never
    // read.
    std::int32_t value; // when status is Ok
};

// googletest calls this overload to print a parameter, so a failure shows the case name instead of
// the struct's raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberGrammar : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberGrammar, TestAndConversionAgree) {
    const NumberCase& c = GetParam();
    // IsNumeric must be true for OutOfRange as well as Ok, because such text still matches the
    // grammar and only its value does not fit.
    EXPECT_EQ(platform::IsNumeric(c.text), c.status != ToLongStatus::NotNumeric);
    const platform::ToLongResult result = platform::ToLong(c.text);
    EXPECT_EQ(result.status, c.status);
    if (c.status == ToLongStatus::Ok) {
        EXPECT_EQ(result.value, c.value);
    }
}

// Short aliases keep the case tables aligned in columns.
constexpr auto Ok = ToLongStatus::Ok;
constexpr auto No = ToLongStatus::NotNumeric;
constexpr auto Big = ToLongStatus::OutOfRange;

// A fraction is rounded to the nearest integer, and a tie goes to the even neighbour: "2.5" gives
// 2, "3.5" gives 4, "-3.5" gives -4 and "1,000.5" gives 1000. Any excess over one half rounds up,
// so "2.500001" gives 3.
INSTANTIATE_TEST_SUITE_P(
    Accepted, NumberGrammar,
    ::testing::Values(
        NumberCase{"zero", u"0", Ok, 0}, NumberCase{"plain", u"256", Ok, 256},
        NumberCase{"plus", u"+5", Ok, 5}, NumberCase{"minus", u"-5", Ok, -5},
        NumberCase{"leading_zeros", u"000000000000000000000042", Ok, 42},
        NumberCase{"spaces_around", u"  256  ", Ok, 256},
        NumberCase{"tab_and_ideographic_space", u"\t256\u3000", Ok, 256},
        NumberCase{"fullwidth_digits", u"２５６", Ok, 256},
        NumberCase{"fullwidth_minus", u"－２", Ok, -2},
        NumberCase{"fullwidth_plus", u"＋３", Ok, 3},
        NumberCase{"mixed_width_digits", u"1２3", Ok, 123},
        NumberCase{"thousands", u"2,000", Ok, 2000},
        NumberCase{"commas_between_any_digits", u"1,2,3", Ok, 123},
        NumberCase{"comma_between_fullwidth_digits", u"１,０００", Ok, 1000},
        NumberCase{"trailing_point", u"5.", Ok, 5}, NumberCase{"leading_point", u".4", Ok, 0},
        NumberCase{"fraction_down", u"2.49999", Ok, 2}, NumberCase{"fraction_up", u"2.51", Ok, 3},
        NumberCase{"just_over_half", u"2.500001", Ok, 3},
        NumberCase{"half_to_even_down", u"2.5", Ok, 2},
        NumberCase{"half_to_even_up", u"3.5", Ok, 4}, NumberCase{"half_zero", u"0.5", Ok, 0},
        NumberCase{"half_trailing_zeros", u"2.5000", Ok, 2},
        NumberCase{"negative_half", u"-2.5", Ok, -2},
        NumberCase{"negative_half_odd", u"-3.5", Ok, -4},
        NumberCase{"thousands_and_fraction", u"1,000.5", Ok, 1000},
        NumberCase{"fullwidth_fraction_digits", u"1.５", Ok, 2}));

// Commas are accepted only between digits before the point. The fullwidth point, the fullwidth
// comma, U+2212, a no-break space and line breaks are all refused, even though fullwidth digits
// and signs are accepted.
INSTANTIATE_TEST_SUITE_P(
    Rejected, NumberGrammar,
    ::testing::Values(
        NumberCase{"empty", u"", No, 0}, NumberCase{"only_spaces", u" \t\u3000", No, 0},
        NumberCase{"only_sign", u"+", No, 0}, NumberCase{"only_minus", u"-", No, 0},
        NumberCase{"only_point", u".", No, 0}, NumberCase{"letters", u"abc", No, 0},
        NumberCase{"trailing_letter", u"12a", No, 0},
        NumberCase{"fullwidth_trailing_letter", u"１２ａ", No, 0},
        NumberCase{"exponent", u"1e3", No, 0}, NumberCase{"hex", u"0x10", No, 0},
        NumberCase{"inner_space", u"1 2", No, 0}, NumberCase{"space_after_sign", u"- 1", No, 0},
        NumberCase{"two_signs", u"+-1", No, 0}, NumberCase{"sign_at_end", u"1-", No, 0},
        NumberCase{"leading_comma", u",1", No, 0}, NumberCase{"trailing_comma", u"1,", No, 0},
        NumberCase{"double_comma", u"1,,0", No, 0},
        NumberCase{"comma_before_point", u"1,.5", No, 0},
        NumberCase{"comma_in_fraction", u"1.5,0", No, 0}, NumberCase{"two_points", u"1.2.3", No, 0},
        NumberCase{"fullwidth_point", u"1．5", No, 0},
        NumberCase{"fullwidth_comma", u"1，000", No, 0},
        NumberCase{"math_minus", u"\u22121", No, 0},
        NumberCase{"arabic_indic_digit", u"\u0663", No, 0}, NumberCase{"currency", u"¥100", No, 0},
        NumberCase{"nbsp_around",
                   u"\u00A0"
                   u"1",
                   No, 0},
        NumberCase{"line_break", u"1\r\n", No, 0}));

// Rounding happens before the range check. "2147483647.5" ties to the even 2147483648, which is
// out of range. "-2147483648.5" ties to the even -2147483648, which fits.
INSTANTIATE_TEST_SUITE_P(
    Limits, NumberGrammar,
    ::testing::Values(NumberCase{"max", u"2147483647", Ok, 2147483647},
                      NumberCase{"min", u"-2147483648", Ok,
                                 std::numeric_limits<std::int32_t>::min()},
                      NumberCase{"max_with_separators", u"2,147,483,647", Ok, 2147483647},
                      NumberCase{"max_fraction_rounds_down", u"2147483647.4", Ok, 2147483647},
                      NumberCase{"min_half_stays_even", u"-2147483648.5", Ok,
                                 std::numeric_limits<std::int32_t>::min()},
                      NumberCase{"one_over_max", u"2147483648", Big, 0},
                      NumberCase{"one_under_min", u"-2147483649", Big, 0},
                      NumberCase{"max_rounds_over", u"2147483647.5", Big, 0},
                      NumberCase{"min_rounds_under", u"-2147483648.6", Big, 0},
                      NumberCase{"twenty_digits", u"99999999999999999999", Big, 0},
                      NumberCase{"huge_fullwidth", u"９９９９９９９９９９９", Big, 0}));

// The case for the 64-bit minimum is included because its magnitude has no positive int64
// counterpart.
TEST(DecimalText, SignAndDigits) {
    const struct {
        std::int64_t value;
        std::u16string text;
    } cases[] = {
        {0, u"0"},
        {7, u"7"},
        {123, u"123"},
        {-133, u"-133"},
        {-1, u"-1"},
        {2147483648LL, u"2147483648"},
        {std::numeric_limits<std::int64_t>::max(), u"9223372036854775807"},
        {std::numeric_limits<std::int64_t>::min(), u"-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::DecimalText(c.value), c.text) << c.value;
    }
}

// ToInteger returns an optional 16-bit value, which is empty anywhere outside -32768..32767.
TEST(ToInteger, SixteenBitRange) {
    EXPECT_EQ(platform::ToInteger(0), std::int16_t{0});
    EXPECT_EQ(platform::ToInteger(32767), std::int16_t{32767});
    EXPECT_EQ(platform::ToInteger(-32768), std::int16_t{-32768});
    EXPECT_EQ(platform::ToInteger(32768), std::nullopt);
    EXPECT_EQ(platform::ToInteger(-32769), std::nullopt);
}

// Stored text goes through the same grammar and rounding, and only 0, 1 and 2 survive. Every other
// result, including non-numeric and out-of-range text, gives 0. For example, "1.5" gives 2 and
// "2.5" gives 2, while "65537" gives 0 rather than the 1 its low 16 bits would give.
TEST(UnitFromSetting, StoredTextToCheckBoxValue) {
    const struct {
        std::u16string stored;
        int value;
    } cases[] = {
        {u"0", 0},     {u"1", 1},   {u"2", 2},   {u" 1 ", 1}, {u"１", 1},          {u"1.4", 1},
        {u"0.5", 0},   {u"1.5", 2}, {u"2.5", 2}, {u"+1", 1},  {u"3", 0},           {u"-1", 0},
        {u"65537", 0}, {u"", 0},    {u"abc", 0}, {u"1x", 0},  {u"99999999999", 0}, {u"-0", 0},
    };
    // The index is streamed into the failure message because the table entries have no names.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(platform::UnitFromSetting(cases[i].stored), cases[i].value) << "case " << i;
    }
}

} // namespace
