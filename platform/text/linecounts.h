#pragma once

// A count for every line of a text (its bytes in code page 932, say), kept
// line by line while the text is edited, so that the total and the sum over
// any run of lines never need the text itself.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class LineCounts {
public:
    // The empty text: one line that counts 0.
    LineCounts();

    std::size_t Lines() const noexcept { return counts_.size(); }
    // The sum over every line.
    std::int64_t Total() const noexcept { return total_; }
    // The count of one line, `line` < Lines().
    std::int64_t At(std::size_t line) const { return counts_[line]; }
    // The sum over the lines before `line`, `line` <= Lines(): the running
    // count where that line starts. Cheap when asked again after an edit far
    // behind `line`; after an edit before it, it sums again from the edit on.
    std::int64_t Before(std::size_t line) const;

    // The last line that starts at or before `count` when each line ends with
    // `perLine` more than its own count (a line break counting 2, say): the
    // line whose start is Before(line) + perLine * line. A running count
    // passes `count` within that line, or at its end, or never when it is the
    // last line. 0 for a negative `count`. Costs about line / kChunk + kChunk
    // additions, more only to sum again from an edit before that line.
    std::size_t LineAt(std::int64_t count, std::int64_t perLine) const;

    // Sets the count of one line, 0 <= `count` < 2^32.
    void Set(std::size_t line, std::int64_t count);
    // Replaces `removed` lines from `first` on by `added` lines counting 0,
    // to be Set afterwards; the lines after them keep their counts.
    void Replace(std::size_t first, std::size_t removed, std::size_t added);

private:
    // Running sums are kept at every kChunk-th line only: a sum costs at most
    // kChunk additions more, and the sums cost little memory next to the
    // counts even for a text of many empty lines.
    static constexpr std::size_t kChunk = 64;

    void Invalidate(std::size_t line) noexcept;

    std::vector<std::uint32_t> counts_;
    std::int64_t total_ = 0;
    // chunkStarts_[c]: the sum over the lines before line c * kChunk, right
    // for c < validChunks_ (chunk 0 always starts at 0).
    mutable std::vector<std::int64_t> chunkStarts_;
    mutable std::size_t validChunks_ = 1;
};

} // namespace platform
