#include "platform/figures.h"

#include "platform/text/cp932.h"

#include <QTextBoundaryFinder>

namespace platform {
namespace {

constexpr std::u16string_view kOpening = u"「『（〔［｛〈《【“‘([{";
constexpr std::u16string_view kClosing = u"、。，．」』）〕］｝〉》】”’！？";

bool IsOneOf(std::u16string_view cluster, std::u16string_view set) noexcept {
    return cluster.size() == 1 && set.find(cluster[0]) != std::u16string_view::npos;
}

bool IsAsciiAlnum(std::u16string_view cluster) noexcept {
    if (cluster.size() != 1) {
        return false;
    }
    const char16_t c = cluster[0];
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsBlank(std::u16string_view cluster) noexcept {
    return cluster == u" " || cluster == u"\u3000" || cluster == u"\t";
}

// Whether a grapheme cluster always ends before and after `c`, whatever
// stands beside it (CR and LF aside).
bool BreaksAround(char16_t c) noexcept {
    return c < 0x0300 || (c >= 0x3000 && c <= 0x3029) || (c >= 0x3030 && c <= 0x3098) ||
           (c >= 0x309B && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF9D);
}

bool IsHigh(char16_t c) noexcept {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) noexcept {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code points and UTF-8 bytes of a line in one pass.
void CountEncodings(std::u16string_view line, TextFigures& figures) noexcept {
    std::int64_t codePoints = 0;
    std::int64_t utf8 = 0;
    const std::size_t size = line.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t c = line[i];
        ++codePoints;
        if (c < 0x80) {
            utf8 += 1;
        } else if (c < 0x800) {
            utf8 += 2;
        } else if (IsHigh(c) && i + 1 < size && IsLow(line[i + 1])) {
            utf8 += 4;
            ++i;
        } else {
            utf8 += 3; // the rest of the BMP, and a lone surrogate as U+FFFD
        }
    }
    figures.codePoints = codePoints;
    figures.utf8Bytes = utf8;
}

// Lays a line out on the squares as its grapheme clusters come, one call a
// cluster.
class RowLayout {
public:
    void Place(std::u16string_view cluster) {
        if (first_) {
            first_ = false;
            if (!IsOneOf(cluster, kOpening)) {
                squares_ = 1; // the blank square a line starts with
            }
        }
        if (IsAsciiAlnum(cluster)) {
            // Two to a square: the first of a pair takes a new square.
            if (pendingHalf_) {
                pendingHalf_ = false;
            } else {
                ++squares_;
                pendingHalf_ = true;
            }
            return;
        }
        pendingHalf_ = false;
        if (IsOneOf(cluster, kClosing) && squares_ > 0 &&
            squares_ % kManuscriptSquaresPerRow == 0) {
            return; // hangs in the last square of the row before
        }
        ++squares_;
    }

    std::int64_t Rows() const noexcept {
        if (squares_ == 0) {
            return 1; // a blank line
        }
        return (squares_ + kManuscriptSquaresPerRow - 1) / kManuscriptSquaresPerRow;
    }

private:
    std::int64_t squares_ = 0;
    bool first_ = true;
    bool pendingHalf_ = false;
};

// Calls `visit(cluster)` for every grapheme cluster of `line`.
template <class Visit> void ForEachCluster(std::u16string_view line, Visit&& visit) {
    if (line.empty()) {
        return;
    }
    // Latin-1, kana, kanji and full-width forms, the bulk of a manuscript,
    // break between every two units (CR LF never comes inside a line); Qt is
    // asked only about a line that holds anything that may join: combining
    // marks (か + U+3099, ｶ + U+FF9E), surrogates, joiners, selectors.
    bool simple = true;
    for (const char16_t c : line) {
        if (!BreaksAround(c)) {
            simple = false;
            break;
        }
    }
    if (simple) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            visit(line.substr(i, 1));
        }
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                               reinterpret_cast<const QChar*>(line.data()),
                               static_cast<qsizetype>(line.size()));
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        visit(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
}

} // namespace

std::int64_t ManuscriptSheets(std::int64_t rows) noexcept {
    if (rows <= 0) {
        return 0;
    }
    return (rows + kManuscriptRowsPerSheet - 1) / kManuscriptRowsPerSheet;
}

std::int64_t ManuscriptRowsOnLastSheet(std::int64_t rows) noexcept {
    if (rows <= 0) {
        return 0;
    }
    return rows - (ManuscriptSheets(rows) - 1) * kManuscriptRowsPerSheet;
}

TextFigures MeasureLine(std::u16string_view line) {
    TextFigures figures;
    figures.lines = 1;
    figures.utf16Units = static_cast<std::int64_t>(line.size());
    figures.cp932Bytes = Cp932ByteLength(line);
    CountEncodings(line, figures);
    RowLayout layout;
    ForEachCluster(line, [&](std::u16string_view cluster) {
        ++figures.graphemes;
        if (!IsBlank(cluster)) {
            ++figures.graphemesWithoutBlanks;
        }
        layout.Place(cluster);
    });
    figures.manuscriptRows = layout.Rows();
    return figures;
}

std::int64_t ManuscriptRowsOfLine(std::u16string_view line) {
    RowLayout layout;
    ForEachCluster(line, [&](std::u16string_view cluster) { layout.Place(cluster); });
    return layout.Rows();
}

void Add(TextFigures& sum, const TextFigures& part) noexcept {
    sum.graphemes += part.graphemes;
    sum.graphemesWithoutBlanks += part.graphemesWithoutBlanks;
    sum.codePoints += part.codePoints;
    sum.utf16Units += part.utf16Units;
    sum.utf8Bytes += part.utf8Bytes;
    sum.cp932Bytes += part.cp932Bytes;
    sum.lines += part.lines;
    sum.manuscriptRows += part.manuscriptRows;
}

TextFigures LineBreakFigures() noexcept {
    TextFigures figures;
    figures.graphemes = 1;
    figures.codePoints = 2;
    figures.utf16Units = 2;
    figures.utf8Bytes = 2;
    figures.cp932Bytes = 2;
    return figures;
}

TextFigures Measure(std::u16string_view text) {
    TextFigures sum;
    std::int64_t breaks = 0;
    std::int64_t lines = 0;
    ForEachLine(text, [&](std::u16string_view line) {
        Add(sum, MeasureLine(line));
        ++lines;
    });
    // Every line but the last ends with a break, and so does the last when
    // the text ends with one.
    if (lines > 0) {
        const char16_t last = text.back();
        breaks = (last == u'\r' || last == u'\n') ? lines : lines - 1;
    }
    const TextFigures lineBreak = LineBreakFigures();
    for (std::int64_t i = 0; i < breaks; ++i) {
        Add(sum, lineBreak);
    }
    return sum;
}

} // namespace platform
