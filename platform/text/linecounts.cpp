/*
 * Keeps one count per line in counts_, with total_ updated on every Set and Replace. Running sums
 * are cached at every kChunk-th line in chunkStarts_, and only those below validChunks_ are
 * trusted. An edit lowers validChunks_ through Invalidate. Before later refills the stale sums
 * forward from there and adds the lines inside the chunk. LineAt steps over whole chunks through
 * Before, then line by line.
 */
#include "platform/text/linecounts.h"

#include <algorithm>
#include <cassert>
#include <numeric>

namespace platform {

// Both vectors start with one entry: the one empty line, and chunk 0's start of 0, which is valid
// from the outset.
LineCounts::LineCounts() : counts_(1, 0), chunkStarts_(1, 0) {}

std::int64_t LineCounts::Before(std::size_t line) const {
    assert(line <= counts_.size());
    const std::size_t chunk = line / kChunk;
    if (chunk >= validChunks_) {
        if (chunkStarts_.size() <= chunk) {
            chunkStarts_.resize(chunk + 1);
        }
        // Each stale start is the one before it plus every count of the chunk before it; that
        // chunk lies whole within counts_, since c * kChunk <= line <= Lines().
        for (std::size_t c = validChunks_; c <= chunk; ++c) {
            const auto begin = counts_.begin() + static_cast<std::ptrdiff_t>((c - 1) * kChunk);
            chunkStarts_[c] = std::accumulate(begin, begin + kChunk, chunkStarts_[c - 1]);
        }
        validChunks_ = chunk + 1;
    }
    const auto begin = counts_.begin() + static_cast<std::ptrdiff_t>(chunk * kChunk);
    return std::accumulate(begin, counts_.begin() + static_cast<std::ptrdiff_t>(line),
                           chunkStarts_[chunk]);
}

std::size_t LineCounts::LineAt(std::int64_t count, std::int64_t perLine) const {
    if (count < 0) {
        return 0;
    }
    // Whole chunks first, from their kept sums; then line by line.
    const std::size_t chunks = (counts_.size() + kChunk - 1) / kChunk;
    std::size_t line = 0;
    // Jumps only to a chunk that exists (next < Lines()), and only while that chunk's start,
    // counts and breaks together, is at or before count.
    while (line / kChunk + 1 < chunks) {
        const std::size_t next = line + kChunk;
        if (Before(next) + perLine * static_cast<std::int64_t>(next) > count) {
            break;
        }
        line = next;
    }
    std::int64_t start = Before(line) + perLine * static_cast<std::int64_t>(line);
    while (line + 1 < counts_.size()) {
        const std::int64_t next = start + counts_[line] + perLine;
        if (next > count) {
            break;
        }
        start = next;
        ++line;
    }
    return line;
}

void LineCounts::Set(std::size_t line, std::int64_t count) {
    assert(line < counts_.size());
    assert(count >= 0 && count <= std::int64_t{UINT32_MAX});
    // The total takes the difference from the old count while it is still stored.
    total_ += count - counts_[line];
    counts_[line] = static_cast<std::uint32_t>(count);
    Invalidate(line);
}

void LineCounts::Replace(std::size_t first, std::size_t removed, std::size_t added) {
    assert(first <= counts_.size() && removed <= counts_.size() - first);
    const auto at = counts_.begin() + static_cast<std::ptrdiff_t>(first);
    total_ -= std::accumulate(at, at + static_cast<std::ptrdiff_t>(removed), std::int64_t{0});
    const std::size_t kept = std::min(removed, added);
    // Overlapping lines are zeroed in place and only the difference is inserted or erased, so the
    // total loses every removed count and gains nothing until Set.
    std::fill(at, at + static_cast<std::ptrdiff_t>(kept), 0U);
    if (added > removed) {
        counts_.insert(at + static_cast<std::ptrdiff_t>(kept), added - removed, 0U);
    } else {
        counts_.erase(at + static_cast<std::ptrdiff_t>(kept),
                      at + static_cast<std::ptrdiff_t>(removed));
    }
    Invalidate(first);
}

void LineCounts::Invalidate(std::size_t line) noexcept {
    // The sums at the chunks up to the one holding `line` do not include it.
    validChunks_ = std::min(validChunks_, line / kChunk + 1);
}

} // namespace platform
