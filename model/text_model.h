#pragma once

// The counts of a text being edited, kept line by line so that every question
// the program asks about the text's length costs O(log n) in the number of
// lines, and an edit costs what the lines it touches hold. Plain C++, no Qt.
//
// Positions are those of a text box's document: every UTF-16 unit is one
// position and so is every line break, so a text of n lines holding u units
// has u + n - 1 positions, and a line starts one position after the break
// that ends the line before it. Counted, a line break is CR LF and counts
// count::kLineBreakCount in either unit.
//
// The model keeps the counts, not the text: it reads a line's text, when it
// needs it, from the LineSource it is given, which holds the text as it is
// after every edit made so far.

#include "count/counts.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model {

// Where the model reads the text of a line, without its line break.
class LineSource {
public:
    virtual ~LineSource() = default;
    // The text of line `line`; the view stays valid until the next call.
    virtual std::u16string_view Line(std::size_t line) const = 0;
    // How many lines it holds.
    virtual std::size_t Lines() const = 0;

protected:
    LineSource() = default;
    LineSource(const LineSource&) = default;
    LineSource& operator=(const LineSource&) = default;
};

// A text handed over in pieces, in order, where it is not held in one: a
// piece may end anywhere, within a line or a surrogate pair.
class TextPieces {
public:
    virtual ~TextPieces() = default;
    // The next piece, or false once there are no more; the view stays valid
    // until the next call.
    virtual bool Next(std::u16string_view& piece) = 0;

protected:
    TextPieces() = default;
    TextPieces(const TextPieces&) = default;
    TextPieces& operator=(const TextPieces&) = default;
};

// Whether a unit ends a line in the text an edit inserts: U+2029, the
// paragraph separator a document holds between its lines, or LF. Every other
// unit, CR included, is a character of its line.
constexpr bool IsLineBreak(char16_t unit) noexcept {
    return unit == u'\u2029' || unit == u'\n';
}

// How the text an edit inserts ends its lines.
enum class Breaks {
    // As IsLineBreak says: the text as a document holds it.
    Document,
    // As a text box takes a text it is given to insert: CR LF is one break,
    // and so is each CR, LF or U+2029 on its own, and each of the frame marks
    // U+FDD0 and U+FDD1.
    Given,
};

class TextModel {
public:
    // The empty text, one empty line. `source` must outlive the model.
    explicit TextModel(const LineSource& source);

    // The text changed: the `removed` positions from `position` on were
    // replaced by `text` (its line breaks as `breaks` says). The source
    // already holds the new text. Needs position + removed <= Positions().
    // Costs the inserted text, the first and the last line it lands in and the
    // lines removed, plus O(log n).
    void Replace(std::size_t position, std::size_t removed, std::u16string_view text,
                 Breaks breaks = Breaks::Document);
    // The same, the text inserted given in pieces.
    void Replace(std::size_t position, std::size_t removed, TextPieces& text,
                 Breaks breaks = Breaks::Document);

    // Lines in the text: its line breaks and one.
    std::size_t Lines() const noexcept;
    // Positions in the text: the units of its lines and one for each break.
    std::size_t Positions() const noexcept;
    // The line holding `position` (a line break belongs to the line it ends),
    // and where that line starts.
    std::size_t LineOf(std::size_t position) const;
    std::size_t LineStart(std::size_t line) const;

    // The length of the whole text, and of the text in [from, to), counted as
    // a text of its own (a surrogate pair split at either end is then two
    // lone surrogates).
    count::Counts Length() const noexcept;
    count::Counts Length(std::size_t from, std::size_t to) const;

    // Where the limit falls: the position of the first character that takes
    // the count beyond `limit` in `unit`, a surrogate pair and a line break
    // each counted whole, so a pair or break the limit falls within is past
    // it. None when the text is within the limit, and none for the empty
    // text.
    std::optional<std::size_t> LimitStart(std::int64_t limit, count::Unit unit) const;

    // Where the first character code page 932 cannot hold starts at or after
    // `position`, or none up to the end of the text (from the start again is
    // the caller's choice). A valid surrogate pair is one such character; a
    // surrogate on its own another.
    std::optional<std::size_t> NextUnheld(std::size_t position) const;
    // How many such characters the text holds.
    std::int64_t Unheld() const noexcept;

    // The same for the characters whose bytes depend on the converter
    // (platform::IsConverterDependent): code page 932 holds them here, and
    // Windows' converter writes them as '?'.
    std::optional<std::size_t> NextConverterDependent(std::size_t position) const;
    std::int64_t ConverterDependent() const noexcept;

    // A line at or after `line` before which no character of either kind
    // stands from `line` on, as the model knows without reading any line:
    // the first line of the next run of lines holding one, `line` itself
    // when its own run holds one, Lines() when no later run does. The line
    // named need not hold one itself.
    std::size_t NextLineMaybeMarked(std::size_t line) const;

private:
    // The counts of a line, or of a run of lines.
    struct Counts {
        std::uint32_t lines = 0;
        std::uint32_t units = 0;
        std::uint32_t bytes = 0;
        std::uint32_t unheld = 0;
        std::uint32_t dependent = 0;
    };
    // What a search looks for.
    enum class Sought { Unheld, Dependent };
    // The model keeps runs of consecutive lines, a few lines or a few
    // thousand units each, in a treap ordered by line number: a binary tree
    // whose nodes carry the sums over their subtree, balanced by priorities
    // drawn from a hash of the node's index (a node's is never below its
    // children's). What is asked of a line within a run is read from the
    // source, so the model takes a couple of bytes a line. Nodes are kept in
    // one vector and named by index; 0 is the empty tree. A node keeps only
    // the sums: its own run's counts are what its children's leave. The sums
    // fit 32 bits because a text box holds fewer than 2^31 units: bytes are
    // kept as the bytes beyond one a unit, at most the units and at least
    // minus half.
    struct Node {
        std::uint32_t left = 0;
        std::uint32_t right = 0;
        std::uint32_t lines = 0; // in the subtree
        std::uint32_t units = 0;
        std::int32_t extraBytes = 0;
        std::uint32_t unheld = 0;
        std::uint32_t dependent = 0;
    };
    // Sums over lines.
    struct Sums {
        std::size_t lines = 0;
        std::int64_t units = 0;
        std::int64_t bytes = 0;
        std::int64_t unheld = 0;
        std::int64_t dependent = 0;

        Sums& operator+=(const Sums& other);
    };
    // A run, with the sums over the lines before it.
    struct Found {
        std::uint32_t node = 0;
        Sums before;
        Counts own;
    };

    static Counts Measure(std::u16string_view line);
    static std::uint32_t Priority(std::uint32_t node) noexcept;
    static Sums SumsOf(const Counts& counts);
    Sums SumsOf(std::uint32_t tree) const;
    std::uint32_t NewNode(const Counts& counts);
    // The counts of the node's own run.
    Counts Own(std::uint32_t node) const;
    // Sets the node's sums from its own run's counts and its children's.
    void Update(std::uint32_t node, const Counts& own);
    void FreeTree(std::uint32_t tree);
    // Gives back the room of removed runs once they are most of it.
    void Compact();
    // The runs of `tree` that end at or before line `line` (`byEnd`), or
    // that start before it, and the rest.
    void Split(std::uint32_t tree, std::int64_t line, bool byEnd, std::uint32_t& first,
               std::uint32_t& rest);
    std::uint32_t Merge(std::uint32_t first, std::uint32_t rest);
    // Builds a tree of lines given one at a time, in order, in time linear
    // in their number and without holding them all.
    class Builder;
    // The first run whose sums, with those of every run before it, pass
    // `past`; the last run when none does.
    template <class Past> Found Locate(Past past) const;
    // The line holding `position`, and where it starts.
    std::pair<std::size_t, std::size_t> LineAt(std::size_t position) const;
    // The sums over the lines before `line`.
    Sums Before(std::size_t line) const;
    // The first character sought at or after `position`.
    std::optional<std::size_t> Next(std::size_t position, Sought sought) const;

    const LineSource* source_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> free_;
    std::uint32_t root_ = 0;
};

} // namespace model
