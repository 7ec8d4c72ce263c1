/*
 * Tests how the count report is built and recounted: count::AddString for single lines,
 * count::Recount for the whole caption, colour and maximum, and count::Measure for characters and
 * bytes. The line test builds each expected line from three column tables, so every label, figure
 * and unit pairing is checked without a hand-written table of lines. Other tests read the figures
 * back with Figures, so they need not spell out padding. Visible turns the UTF-16 text into UTF-8
 * with its spaces and line breaks marked, only for the failure messages.
 */
#include "count/report.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Shows the line with its spaces visible: '·' for U+0020, '□' for U+3000, '⏎' for CR LF.
std::string Visible(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u' ') {
            out += "·";
        } else if (c == u'\u3000') {
            out += "□";
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += "⏎";
            // Skips the LF that the mark already stands for.
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Every unit from 0x800 up, surrogates included, is written as three bytes on its own,
            // since this text is only shown and never decoded.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The six figures of a report, read back from its text: on each line that
// has one, the number before the unit word. Independent of how the lines are
// built, so a test can state its figures rather than its padding.
std::vector<std::int64_t> Figures(std::u16string_view report) {
    std::vector<std::int64_t> figures;
    std::size_t start = 0;
    while (start < report.size()) {
        // On a last line without CR LF, find gives npos, and substr caps the oversized length at
        // the end of the report.
        const std::size_t end = report.find(u"\r\n", start);
        const std::u16string_view line = report.substr(start, end - start);
        start = end == std::u16string_view::npos ? report.size() : end + 2;
        // The unit word follows the last U+0020, so the figure ends there. Lines with no such
        // space, like the blank lines between groups, add no figure. The U+3000 padding is not
        // U+0020.
        const std::size_t unit = line.rfind(u' ');
        if (unit == std::u16string_view::npos) {
            continue;
        }
        std::size_t first = unit;
        // Walks back over digits and '-'. For "現在の文字数：    123 文字" it stops at the padding space
        // and reads 123. An eight-digit figure with no padding stops at the label's '：'.
        while (first > 0 &&
               (line[first - 1] == u'-' || (line[first - 1] >= u'0' && line[first - 1] <= u'9'))) {
            --first;
        }
        const std::u16string_view digits = line.substr(first, unit - first);
        figures.push_back(std::stoll(std::string(digits.begin(), digits.end())));
    }
    return figures;
}

// The recount of these texts, each measured as the window measures them.
count::RecountResult RecountTexts(std::u16string_view max, int state, std::u16string_view text,
                                  std::u16string_view selection, std::u16string_view clipboard) {
    // The maximum stays text and the state is passed through, because Recount parses them itself;
    // the three texts are reduced to counts first.
    return count::Recount(
        {max, state, count::Measure(text), count::Measure(selection), count::Measure(clipboard)});
}

// The line is built from three columns; each table holds the expected text of
// one column, so every combination of label, figure and unit is checked.
struct LabelColumn {
    std::u16string head;
    std::u16string column;
};
struct FigureColumn {
    std::int64_t figure;
    std::u16string column;
};
struct UnitColumn {
    std::int32_t unit;
    std::u16string column;
};

// Labels shorter than seven units get one U+3000 in front, so every label column is seven units
// wide.
const LabelColumn kLabels[] = {
    {u"現在の文字数：", u"現在の文字数："},   {u"文字数比較：", u"\u3000文字数比較："},
    {u"選択文字数：", u"\u3000選択文字数："}, {u"削除後文字数：", u"削除後文字数："},
    {u"貼付文字数：", u"\u3000貼付文字数："}, {u"貼付後文字数：", u"貼付後文字数："},
};
// Figures are right-aligned in seven units. An eight-digit figure, sign included, takes eight
// units with no padding and widens the line.
const FigureColumn kFigures[] = {
    {0, u"      0"},       {123, u"    123"},     {-133, u"   -133"},      {-1, u"     -1"},
    {1234567, u"1234567"}, {-123456, u"-123456"}, {12345678, u"12345678"}, {-1234567, u"-1234567"},
};
// Unit 0 is characters; any other value, 1 or 5 alike, is bytes.
const UnitColumn kUnits[] = {
    {0, u" 文字\r\n"},
    {1, u" バイト\r\n"},
    {5, u" バイト\r\n"},
};

class AddStringLine : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(AddStringLine, IsLabelFigureUnitAndLineBreak) {
    const auto [l, f, u] = GetParam();
    const LabelColumn& label = kLabels[l];
    const FigureColumn& figure = kFigures[f];
    const UnitColumn& unit = kUnits[u];
    const std::u16string expected = label.column + figure.column + unit.column;
    const std::u16string line = count::AddString(label.head, figure.figure, unit.unit);
    EXPECT_EQ(line, expected) << Visible(line) << " vs " << Visible(expected);
}

// 6 labels × 8 figures × 3 units gives 144 cases.
INSTANTIATE_TEST_SUITE_P(AllColumns, AddStringLine,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Range(0, 8),
                                            ::testing::Range(0, 3)));

TEST(AddString, LongLabelGetsNoPaddingAndWidensTheLine) {
    EXPECT_EQ(count::AddString(u"とても長い見出しです：", 5, 0),
              u"とても長い見出しです：      5 文字\r\n");
}

// 7 label units + 7 figure units + " 文字" (3) + CR LF (2) = 19; " バイト" is one unit longer, giving
// 20.
TEST(AddString, FittingLinesAre19Or20Long) {
    EXPECT_EQ(count::AddString(u"選択文字数：", 42, 0).size(), 19u);
    EXPECT_EQ(count::AddString(u"選択文字数：", 42, 1).size(), 20u);
}

// The whole report of a text of 123 characters, 10 selected, 5 on
// the clipboard, a maximum of 256.
TEST(Recount, ReportOfTextSelectionAndClipboardInCharacters) {
    const std::u16string text(123, u'あ');
    const std::u16string selection(10, u'あ');
    const std::u16string clipboard(5, u'x');
    // Comparison 123 − 256 = −133; after deleting the selection 123 − 10 = 113; after pasting over
    // it 113 + 5 = 118. Black, since 123 does not pass 256.
    const count::RecountResult result = RecountTexts(u"256", 0, text, selection, clipboard);
    const std::u16string expected = u"現在の文字数：    123 文字\r\n"
                                    u"\u3000文字数比較：   -133 文字\r\n"
                                    u"\r\n"
                                    u"\u3000選択文字数：     10 文字\r\n"
                                    u"削除後文字数：    113 文字\r\n"
                                    u"\r\n"
                                    u"\u3000貼付文字数：      5 文字\r\n"
                                    u"貼付後文字数：    118 文字\r\n";
    EXPECT_EQ(result.caption, expected) << Visible(result.caption);
    EXPECT_TRUE(result.setsColor);
    EXPECT_EQ(result.color, count::kBlack);
}

struct CountCase {
    const char* name;
    std::u16string text;
    std::int64_t characters;
    std::int64_t bytes;
};

// Lets gtest name each parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class CountInBothUnits : public ::testing::TestWithParam<CountCase> {};

// Each count goes through the recount as the text, the selection and the
// clipboard text, so all three figures are checked in each check box state.
TEST_P(CountInBothUnits, TextSelectionAndClipboardAgree) {
    const CountCase& c = GetParam();
    // The emoji is two UTF-16 units but one byte, the '?' that code page 932 gives it. "𠮷野家" is 4
    // units and 1 + 2 + 2 = 5 bytes.
    EXPECT_EQ(count::Measure(c.text), (count::Counts{c.characters, c.bytes}));
    const struct {
        int state;
        std::int32_t unit;
        std::int64_t expected;
    } modes[] = {{0, 0, c.characters}, {1, 1, c.bytes}, {2, 0, c.characters}};
    for (const auto& mode : modes) {
        const std::u16string report =
            RecountTexts(u"0", mode.state, c.text, c.text, c.text).caption;
        const std::int64_t n = mode.expected;
        // With maximum 0 and the same text everywhere: total n, comparison n − 0 = n, selection n,
        // after deleting it 0, clipboard n, after pasting n.
        EXPECT_EQ(Figures(report), (std::vector<std::int64_t>{n, n, n, 0, n, n}))
            << "state " << mode.state << ": " << Visible(report);
        const std::u16string_view unitWord = mode.unit == 0 ? u" 文字\r\n" : u" バイト\r\n";
        EXPECT_TRUE(report.ends_with(unitWord)) << Visible(report);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CountInBothUnits,
    ::testing::Values(CountCase{"empty", u"", 0, 0}, CountCase{"hiragana", u"あいう", 3, 6},
                      CountCase{"halfwidth_katakana", u"ｱｲｳ", 3, 3},
                      CountCase{"ascii", u"abc", 3, 3}, CountCase{"two_lines", u"a\r\nb", 4, 4},
                      CountCase{"kanji_and_punctuation", u"漢字、。「」", 6, 12},
                      CountCase{"wave_dash_and_minus", u"\u301C\u2212\u2016", 3, 6},
                      CountCase{"latin1_signs", u"\u00A2\u00A3\u00AC\u2014", 4, 8},
                      CountCase{"yen_and_overline", u"\u00A5\u203E", 2, 2},
                      CountCase{"emoji", u"😀", 2, 1}, CountCase{"rare_kanji", u"𠮷野家", 4, 5}));

TEST(Recount, ColourTurnsRedOnlyPastTheMaximum) {
    const struct {
        const char* name;
        std::u16string max;
        std::u16string text;
        int state;
        std::uint32_t colour;
    } cases[] = {
        {"under", u"4", u"abc", 0, count::kBlack},
        {"at_maximum", u"3", u"abc", 0, count::kBlack},
        {"one_over", u"2", u"abc", 0, count::kRed},
        {"bytes_at_maximum", u"6", u"あいう", 1, count::kBlack},
        {"bytes_one_over", u"5", u"あいう", 1, count::kRed},
        {"characters_when_grayed", u"3", u"あいう", 2, count::kBlack},
        {"negative_maximum", u"-1", u"", 0, count::kRed},
    };
    for (const auto& c : cases) {
        const count::RecountResult result = RecountTexts(c.max, c.state, c.text, u"", u"");
        EXPECT_TRUE(result.setsColor) << c.name;
        EXPECT_EQ(result.color, c.colour) << c.name;
    }
}

TEST(Recount, NothingSelectedAndEmptyClipboard) {
    const count::RecountResult result = RecountTexts(u"10", 0, u"abcd", u"", u"");
    EXPECT_EQ(result.caption, u"現在の文字数：      4 文字\r\n"
                              u"\u3000文字数比較：     -6 文字\r\n"
                              u"\r\n"
                              u"\u3000選択文字数：      0 文字\r\n"
                              u"削除後文字数：      4 文字\r\n"
                              u"\r\n"
                              u"\u3000貼付文字数：      0 文字\r\n"
                              u"貼付後文字数：      4 文字\r\n")
        << Visible(result.caption);
}

TEST(Recount, NegativeMaximumMakesTheComparisonExceedTheTotal) {
    // 6 − (−100) = 106. "い" is 2 bytes, leaving 4; halfwidth "ｱ" is 1 byte, giving 5.
    const count::RecountResult result = RecountTexts(u"-100", 1, u"あいう", u"い", u"ｱ");
    EXPECT_EQ(result.caption, u"現在の文字数：      6 バイト\r\n"
                              u"\u3000文字数比較：    106 バイト\r\n"
                              u"\r\n"
                              u"\u3000選択文字数：      2 バイト\r\n"
                              u"削除後文字数：      4 バイト\r\n"
                              u"\r\n"
                              u"\u3000貼付文字数：      1 バイト\r\n"
                              u"貼付後文字数：      5 バイト\r\n")
        << Visible(result.caption);
}

TEST(Recount, LowestMaximumShowsTheTrueComparison) {
    // 3 − (−2147483648) = 2147483651 does not fit in 32 bits, so the comparison must be wider. Its
    // ten digits fill the column, leaving no space after the label.
    const count::RecountResult result = RecountTexts(u"-2147483648", 0, u"abc", u"", u"");
    EXPECT_NE(result.caption.find(u"\u3000文字数比較：2147483651 文字\r\n"), std::u16string::npos)
        << Visible(result.caption);
    EXPECT_EQ(result.color, count::kRed);
}

TEST(Recount, MaximumThatIsNoNumberShowsTheMessageAndKeepsTheColour) {
    // Empty text, letters, trailing letters, spaces alone, one past the largest 32-bit value, and
    // a value below the smallest all fail to parse.
    const std::u16string maxima[] = {u"", u"abc", u"25x", u"   ", u"2147483648", u"-99999999999"};
    for (const auto& max : maxima) {
        const count::RecountResult result = RecountTexts(max, 0, u"abc", u"a", u"b");
        EXPECT_EQ(result.caption, u"最大文字数が数値として認識できません") << Visible(max);
        // No colour is set, so the window keeps the one it had.
        EXPECT_FALSE(result.setsColor) << Visible(max);
        EXPECT_FALSE(result.maximum.has_value()) << Visible(max);
    }
}

TEST(Recount, MaximumMayBeFullWidthWithSeparatorsAndFraction) {
    const struct {
        std::u16string max;
        std::int64_t comparison;
        std::int32_t maximum;
    } cases[] = {{u"２５６", -253, 256}, {u"1,000", -997, 1000}, {u" 2.5 ", 1, 2}, {u"3.5", -1, 4}};
    for (const auto& c : cases) {
        const count::RecountResult result = RecountTexts(c.max, 0, u"abc", u"", u"");
        EXPECT_EQ(Figures(result.caption).at(1), c.comparison) << Visible(c.max);
        EXPECT_EQ(result.maximum, c.maximum) << Visible(c.max);
    }
}

} // namespace
