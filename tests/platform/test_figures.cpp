// Grapheme clusters, sizes in each encoding, lines and manuscript sheets.

#include "platform/figures.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <string>

namespace platform {
// Failures show every figure.
void PrintTo(const TextFigures& f, std::ostream* out);
} // namespace platform

namespace {

using platform::TextFigures;

// Names each instantiated case after the name in its param, so a failure reads as a19 or
// familyEmoji rather than an index; gtest requires these names to be unique within an
// instantiation and made of letters, digits and underscores.
struct CaseName {
    template <class Info> std::string operator()(const Info& info) const { return info.param.name; }
};

// Joins `piece` `times` times; zero or a negative count gives the empty string, so Repeat(u"あ",
// 19) is 19 units.
std::u16string Repeat(std::u16string_view piece, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

struct SheetCase {
    const char* name;
    std::u16string text;
    std::int64_t rows;
};

// Prints only the case name, so gtest shows that instead of the raw UTF-16 text.
std::ostream& operator<<(std::ostream& out, const SheetCase& c) {
    return out << c.name;
}

class ManuscriptRows : public testing::TestWithParam<SheetCase> {};

TEST_P(ManuscriptRows, FollowTheLayoutRules) {
    const SheetCase& c = GetParam();
    const TextFigures figures = platform::Measure(c.text);
    EXPECT_EQ(figures.manuscriptRows, c.rows);
    // Sheets are the rows divided by 20 and rounded up: 21 rows give (21 + 19) / 20 = 2 sheets,
    // and 0 rows give 0.
    EXPECT_EQ(platform::ManuscriptSheets(figures.manuscriptRows), (c.rows + 19) / 20);
    // The rows of a text are the sum of its lines' rows.
    std::int64_t sum = 0;
    // The per-line rows must add up to the whole text's rows, and MeasureLine must agree with
    // ManuscriptRowsOfLine for every line.
    platform::ForEachLine(c.text, [&](std::u16string_view line) {
        sum += platform::ManuscriptRowsOfLine(line);
        EXPECT_EQ(platform::MeasureLine(line).manuscriptRows, platform::ManuscriptRowsOfLine(line));
    });
    EXPECT_EQ(sum, c.rows);
}

// The expected rows fit a row of 20 squares whose first square is left blank unless the line opens
// with a bracket or quote: 20 あ take 21 squares and so 2 rows, and 「 plus 19 あ take 20 squares and
// 1 row. A blank line inside the text takes a row, a final break starts no line, and empty text
// has none.
INSTANTIATE_TEST_SUITE_P(Examples, ManuscriptRows,
                         testing::Values(SheetCase{"empty", u"", 0},
                                         SheetCase{"a19", Repeat(u"あ", 19), 1},
                                         SheetCase{"a19AndMaru", Repeat(u"あ", 19) + u"。", 1},
                                         SheetCase{"a20", Repeat(u"あ", 20), 2},
                                         SheetCase{"bracketAndA19", u"「" + Repeat(u"あ", 19), 1},
                                         SheetCase{"bracketAndA20", u"「" + Repeat(u"あ", 20), 2},
                                         SheetCase{"abcd", u"abcd", 1},
                                         SheetCase{"a400", Repeat(u"あ", 400), 21},
                                         SheetCase{"lineBlankLine", u"あ\n\nい", 3},
                                         SheetCase{"finalBreakTakesNoRow", u"あ\n", 1},
                                         SheetCase{"blankLinesOnly", u"\n\n", 2},
                                         SheetCase{"crLfAndCrAreBreaksToo", u"あ\r\nい\rう", 3}),
                         CaseName{});

// Worked from the same squares: 399 あ plus the blank square fill 400 squares, which is exactly 20
// rows, and the 。 hangs past the last one. A run of ASCII letters or digits takes half a square
// each, rounded up, so 35 a take 18 squares and 39 a take 20. A run that crosses the row end moves
// to the next row instead of hanging.
INSTANTIATE_TEST_SUITE_P(
    Edges, ManuscriptRows,
    testing::Values(
        // Hanging
        SheetCase{"closingRunHangsWhole", Repeat(u"あ", 19) + u"」。", 1},
        SheetCase{"closingRunThenText", Repeat(u"あ", 19) + u"」。い", 2},
        SheetCase{"closingFillsLastSquareThenHangs", Repeat(u"あ", 18) + u"。」", 1},
        SheetCase{"closingInsideRowDoesNotHang", Repeat(u"あ", 17) + u"。い", 1},
        SheetCase{"everyClosingCharacterHangs",
                  Repeat(u"あ", 19) + u"、。，．」』）〕］｝〉》】”’！？", 1},
        SheetCase{"openingBracketDoesNotHang", Repeat(u"あ", 19) + u"「", 2},
        SheetCase{"closingFirstInLineTakesSecondSquare", u"。", 1},
        SheetCase{"hangsAtTheEndOfASheet", Repeat(u"あ", 399) + u"。", 20},
        SheetCase{"beyondTheSheetWithoutHanging", Repeat(u"あ", 399) + u"い", 21},
        SheetCase{"hangsAtTheEndOfTheSecondSheet", Repeat(u"あ", 799) + u"！？", 40},
        SheetCase{"asciiBracketStartsTheLine", u"(" + Repeat(u"あ", 19), 1},
        SheetCase{"fullWidthQuoteStartsTheLine", u"“" + Repeat(u"あ", 19), 1},
        // ASCII letters and digits two to a square
        SheetCase{"ascii38", Repeat(u"a", 38), 1}, SheetCase{"ascii39", Repeat(u"a", 39), 2},
        SheetCase{"asciiOddRunTakesAWholeSquare", Repeat(u"a", 35) + u"あ", 1},
        SheetCase{"asciiOddRunThenKanaPastTheRow", Repeat(u"a", 35) + u"あい", 2},
        SheetCase{"asciiRunAcrossTheRowEnd", Repeat(u"あ", 18) + u"abcd", 2},
        SheetCase{"asciiRunEndsTheRowThenHangs", Repeat(u"あ", 17) + u"abcd。", 1},
        SheetCase{"digitsPairToo", Repeat(u"あ", 17) + u"2026。", 1},
        SheetCase{"punctuationBreaksARun", u"ab.cd", 1},
        SheetCase{"asciiSpaceTakesASquare", Repeat(u"a b ", 5), 2},
        SheetCase{"fullWidthLettersTakeOneEach", Repeat(u"ａ", 20), 2},
        // Grapheme clusters
        SheetCase{"combiningMarks", Repeat(u"か\u3099", 19), 1},
        SheetCase{"halfWidthVoicedMark", Repeat(u"ｶ\uFF9E", 19), 1},
        SheetCase{"familyEmoji", Repeat(u"👨\u200D👩\u200D👧", 19), 1},
        SheetCase{"familyEmoji20", Repeat(u"👨\u200D👩\u200D👧", 20), 2},
        SheetCase{"letterWithAccentIsNoPair", Repeat(u"e\u0301", 19), 1},
        SheetCase{"letterWithAccent20", Repeat(u"e\u0301", 20), 2}),
    CaseName{});

TEST(ManuscriptSheets, SheetsAndRowsOnTheLastSheet) {
    struct Case {
        std::int64_t rows, sheets, last;
    };
    // The last sheet holds what is left after the full sheets: 599 rows make 30 sheets with 599 −
    // 580 = 19 rows on the last, and a full last sheet, as with 40 rows, counts 20 rather than 0.
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{20, 1, 20}, Case{21, 2, 1},
                         Case{40, 2, 20}, Case{599, 30, 19}}) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(platform::ManuscriptSheets(c.rows), c.sheets);
        EXPECT_EQ(platform::ManuscriptRowsOnLastSheet(c.rows), c.last);
    }
}

struct FigureCase {
    const char* name;
    std::u16string text;
    TextFigures expected;
};

std::ostream& operator<<(std::ostream& out, const FigureCase& c) {
    return out << c.name;
}

class Figures : public testing::TestWithParam<FigureCase> {};

// All eight figures are compared at once; on a failure PrintTo shows each of them. In the family
// case, three surrogate pairs and two joiners give 5 code points, 8 UTF-16 units and 3×4 + 2×3 =
// 18 UTF-8 bytes, yet only one grapheme.
TEST_P(Figures, OfTheWholeText) {
    const FigureCase& c = GetParam();
    EXPECT_EQ(platform::Measure(c.text), c.expected);
}

// {graphemes, without blanks, code points, UTF-16, UTF-8, CP932, lines, rows}
INSTANTIATE_TEST_SUITE_P(
    Texts, Figures,
    testing::Values(FigureCase{"empty", u"", {0, 0, 0, 0, 0, 0, 0, 0}},
                    FigureCase{"kana", u"あいう", {3, 3, 3, 3, 9, 6, 1, 1}},
                    FigureCase{"blanks", u"a b\u3000c\td", {7, 4, 7, 7, 9, 8, 1, 1}},
                    FigureCase{"gaCombined", u"か\u3099", {1, 1, 2, 2, 6, 3, 1, 1}},
                    FigureCase{"family", u"👨\u200D👩\u200D👧", {1, 1, 5, 8, 18, 5, 1, 1}},
                    FigureCase{"yoshi", u"𠮷", {1, 1, 1, 2, 4, 1, 1, 1}},
                    FigureCase{"loneSurrogate", u"a\xD800", {2, 2, 2, 2, 4, 2, 1, 1}},
                    FigureCase{"halfWidthKana", u"ｱｲｳ", {3, 3, 3, 3, 9, 3, 1, 1}},
                    // A line break counts as the report's CR LF: one cluster, two units.
                    FigureCase{"twoLines", u"a\nb", {3, 2, 4, 4, 4, 4, 2, 2}},
                    FigureCase{"crLfIsOneBreak", u"a\r\nb", {3, 2, 4, 4, 4, 4, 2, 2}},
                    FigureCase{"crIsOneBreak", u"a\rb", {3, 2, 4, 4, 4, 4, 2, 2}},
                    FigureCase{"finalBreak", u"a\n", {2, 1, 3, 3, 3, 3, 1, 1}},
                    FigureCase{"blankLine", u"\n", {1, 0, 2, 2, 2, 2, 1, 1}},
                    FigureCase{"lfCrIsTwoBreaks", u"\n\r", {2, 0, 4, 4, 4, 4, 2, 2}}),
    CaseName{});

TEST(Figures, TextIsTheSumOfItsLinesAndBreaks) {
    const std::u16string text = u"「こんにちは」と言った。\n\nabc 𠮷 か\u3099\r\n" +
                                Repeat(u"あ", 450) + u"\r" + Repeat(u"x", 41);
    // Each line is measured alone, then one LineBreakFigures is added for each of the lines − 1
    // breaks between them. The text has no final break, so the \r\n and the lone \r both count.
    TextFigures sum;
    std::int64_t lines = 0;
    platform::ForEachLine(text, [&](std::u16string_view line) {
        platform::Add(sum, platform::MeasureLine(line));
        ++lines;
    });
    for (std::int64_t i = 1; i < lines; ++i) {
        platform::Add(sum, platform::LineBreakFigures());
    }
    EXPECT_EQ(platform::Measure(text), sum);
    EXPECT_EQ(sum.lines, 5);
    // The first line opens with 「 and fits one row. The blank line takes one row, and so does the
    // short mixed line. The 450 あ plus the blank square take 451 squares, which is 23 rows. The 41
    // x take 21 squares plus the blank one, which is 2 rows.
    EXPECT_EQ(sum.manuscriptRows, 1 + 1 + 1 + 23 + 2);
}

// The shortcut that splits a line into single units without Qt must agree
// with Qt's grapheme clusters for every unit it takes, alone, doubled and
// beside ASCII.
TEST(Figures, GraphemesAgreeWithQtForEveryUnit) {
    // Every BMP value except the surrogates and CR and LF is tried. Surrogates are not code points
    // on their own, and CR and LF separate lines instead of belonging to one.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c == u'\r' || c == u'\n') {
            continue;
        }
        const char16_t unit = static_cast<char16_t>(c);
        for (const std::u16string& line :
             {std::u16string{unit, unit}, std::u16string{u'a', unit, u'a'}}) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                                       reinterpret_cast<const QChar*>(line.data()),
                                       static_cast<qsizetype>(line.size()));
            std::int64_t clusters = 0;
            // The finder starts at position 0, so each boundary it moves to ends one cluster,
            // including the one at the end of the line; at the end it returns -1.
            while (finder.toNextBoundary() > 0) {
                ++clusters;
            }
            // ASSERT stops at the first unit that disagrees and prints it in hex, rather than
            // reporting one failure for each of the tens of thousands of units after it.
            ASSERT_EQ(platform::MeasureLine(line).graphemes, clusters)
                << "U+" << std::hex << static_cast<unsigned>(c);
        }
    }
}

} // namespace

// Defined in platform so that gtest finds it beside TextFigures. The fields appear in the same
// order as in the brace comment above the Figures cases.
void platform::PrintTo(const TextFigures& f, std::ostream* out) {
    *out << "{graphemes " << f.graphemes << ", without blanks " << f.graphemesWithoutBlanks
         << ", code points " << f.codePoints << ", utf16 " << f.utf16Units << ", utf8 "
         << f.utf8Bytes << ", cp932 " << f.cp932Bytes << ", lines " << f.lines << ", rows "
         << f.manuscriptRows << "}";
}
