#pragma once

// What writers are asked about a text besides the report: characters as a
// person counts them, with and without blanks, the text's size in each
// encoding, its lines, and the 400-square manuscript sheets (400字詰め原稿用紙)
// it fills.
//
// Every figure of a text is a sum over its lines plus a fixed amount for each
// line break, so a figure kept line by line while the text is edited never
// needs the whole text again: MeasureLine is the per-line part, Add and
// AddLineBreak the sum.
//
// A line break counts as the report counts it, written CR LF: one grapheme
// cluster (CR LF is one), two code points, two UTF-16 units, two UTF-8 bytes,
// two code page 932 bytes. In a text given to Measure, LF, CR and CR LF are
// each one line break.
//
// Manuscript sheets: 20 squares a row, 20 rows a sheet.
// - Every line starts a new row; a blank line takes one row; the empty line
//   after a final line break takes none (so the empty text takes none).
// - A line starts with one blank square, unless its first grapheme cluster
//   is an opening bracket: 「『（〔［｛〈《【“‘ ( [ {.
// - Each grapheme cluster takes one square, except ASCII letters and digits,
//   two to a square: a run of n of them takes ceil(n / 2) squares, and runs
//   on into the next row where a row ends.
// - A closing character 、。，．」』）〕］｝〉》】”’！？ that would fall on the first
//   square of a row goes into the last square of the row before instead,
//   sharing it (ぶら下がり). So does every closing character directly after
//   it: a run of closing characters that reaches the start of a row hangs
//   whole in the last square of the row before, however long the run, and
//   the row after starts with the next character that is not one. A line's
//   first square is never the start of such a run (it is the blank square or
//   an opening bracket). Hanging stays within a line, which is why a sheet
//   total is a plain sum of rows over the lines; a character that hangs at
//   the end of a sheet stays on that sheet.
// Brackets and closing characters are recognised as grapheme clusters of that
// character alone, as are ASCII letters and digits; a letter with a combining
// mark takes a square of its own.
//
// Grapheme clusters are Qt's (QTextBoundaryFinder): が written as か + U+3099
// is one, as is a family emoji joined with U+200D.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct TextFigures {
    // Characters as a person counts them.
    std::int64_t graphemes = 0;
    // The same without ASCII space, U+3000, tab and line breaks.
    std::int64_t graphemesWithoutBlanks = 0;
    // A valid surrogate pair is one, a lone surrogate one.
    std::int64_t codePoints = 0;
    // What the report counts as characters.
    std::int64_t utf16Units = 0;
    // A lone surrogate takes 3, as U+FFFD would.
    std::int64_t utf8Bytes = 0;
    // What the report counts as bytes.
    std::int64_t cp932Bytes = 0;
    // The empty text has no line, and the empty line after a final line
    // break is none: "a\n" is one line, "a\n\n" two.
    std::int64_t lines = 0;
    // Rows of 20 squares.
    std::int64_t manuscriptRows = 0;

    friend bool operator==(const TextFigures&, const TextFigures&) = default;
};

inline constexpr std::int64_t kManuscriptSquaresPerRow = 20;
inline constexpr std::int64_t kManuscriptRowsPerSheet = 20;

// Sheets the rows fill: 0 rows take no sheet.
std::int64_t ManuscriptSheets(std::int64_t rows) noexcept;
// Rows on the last of those sheets, 1 to 20; 0 when there is no sheet.
std::int64_t ManuscriptRowsOnLastSheet(std::int64_t rows) noexcept;

// The figures of one line, its line break not included (`line` holds no CR
// or LF). An empty line is a blank line: one line, one row.
TextFigures MeasureLine(std::u16string_view line);

// The rows one line takes on the manuscript sheets (MeasureLine's
// manuscriptRows alone, without the other figures).
std::int64_t ManuscriptRowsOfLine(std::u16string_view line);

// Adds the figures of `part` (lines or a line break) to `sum`.
void Add(TextFigures& sum, const TextFigures& part) noexcept;
// What one line break adds.
TextFigures LineBreakFigures() noexcept;

// The figures of a whole text, LF, CR and CR LF each a line break. The empty
// line after a final line break adds nothing but the break itself.
TextFigures Measure(std::u16string_view text);

// Calls `visit(line)` for every line of `text` that Measure counts, in
// order, without the line breaks: none for the empty text, none for the empty
// line after a final break.
template <class Visit> void ForEachLine(std::u16string_view text, Visit&& visit) {
    std::size_t start = 0;
    const std::size_t size = text.size();
    while (start < size) {
        std::size_t end = start;
        while (end < size && text[end] != u'\r' && text[end] != u'\n') {
            ++end;
        }
        visit(text.substr(start, end - start));
        if (end < size && text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n') {
            ++end;
        }
        start = end + 1;
    }
}

} // namespace platform
