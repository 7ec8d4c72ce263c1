#include "platform/text/linecounts.h"

#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <ostream>
#include <random>
#include <vector>

// Per-line counts against a plain vector summed afresh after every edit.

namespace {

using platform::LineCounts;

// Every running sum, the total and each line's count agree with `model`.
void ExpectSame(const LineCounts& counts, const std::vector<std::int64_t>& model) {
    ASSERT_EQ(counts.Lines(), model.size());
    std::int64_t sum = 0;
    for (std::size_t line = 0; line < model.size(); ++line) {
        ASSERT_EQ(counts.Before(line), sum) << "line " << line;
        ASSERT_EQ(counts.At(line), model[line]) << "line " << line;
        sum += model[line];
    }
    ASSERT_EQ(counts.Before(model.size()), sum);
    ASSERT_EQ(counts.Total(), sum);
}

TEST(LineCounts, StartsAsOneEmptyLine) {
    const LineCounts counts;
    ExpectSame(counts, {0});
}

// Edits at the places where the kept sums could go stale: around the
// 64-line steps at which running sums are kept, at the end and at the start.
struct Edit {
    std::size_t first;
    std::size_t removed;
    std::size_t added;
};

void PrintTo(const Edit& edit, std::ostream* out) {
    *out << "replace " << edit.removed << " at " << edit.first << " by " << edit.added;
}

class LineCountsEdits : public testing::TestWithParam<Edit> {};

TEST_P(LineCountsEdits, MatchModel) {
    const Edit edit = GetParam();
    LineCounts counts;
    std::vector<std::int64_t> model(1, 0);
    counts.Replace(0, 1, 200);
    model.assign(200, 0);
    for (std::size_t line = 0; line < 200; ++line) {
        counts.Set(line, static_cast<std::int64_t>(line % 7 + 1));
        model[line] = static_cast<std::int64_t>(line % 7 + 1);
    }
    // Ask for every sum first, so that stale sums would be seen.
    ExpectSame(counts, model);

    counts.Replace(edit.first, edit.removed, edit.added);
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(edit.first),
                model.begin() + static_cast<std::ptrdiff_t>(edit.first + edit.removed));
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(edit.first), edit.added, 0);
    ExpectSame(counts, model);

    for (std::size_t line = edit.first; line < edit.first + edit.added; ++line) {
        counts.Set(line, 1000);
        model[line] = 1000;
    }
    ExpectSame(counts, model);
}

INSTANTIATE_TEST_SUITE_P(Places, LineCountsEdits,
                         testing::Values(Edit{0, 0, 1}, Edit{0, 1, 0}, Edit{0, 200, 1},
                                         Edit{63, 1, 1}, Edit{63, 2, 0}, Edit{64, 0, 70},
                                         Edit{127, 3, 130}, Edit{199, 1, 0}, Edit{200, 0, 65},
                                         Edit{10, 150, 2}));

// Random edits, sums asked between them at random lines, from a fixed seed.
TEST(LineCounts, RandomEditsMatchModel) {
    std::mt19937 random(932);
    LineCounts counts;
    std::vector<std::int64_t> model(1, 0);
    for (int step = 0; step < 3000; ++step) {
        const std::size_t lines = model.size();
        switch (random() % 3) {
        case 0: {
            const std::size_t line = random() % lines;
            const std::int64_t value = random() % 500;
            counts.Set(line, value);
            model[line] = value;
            break;
        }
        case 1: {
            const std::size_t first = random() % lines;
            const std::size_t removed = random() % (lines - first + 1);
            // Keep at least one line, as a text always has.
            std::size_t added = random() % 150;
            if (removed == lines && added == 0) {
                added = 1;
            }
            counts.Replace(first, removed, added);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                        model.begin() + static_cast<std::ptrdiff_t>(first + removed));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(first), added, 0);
            break;
        }
        default: {
            const std::size_t line = random() % (lines + 1);
            const std::int64_t expected = std::accumulate(
                model.begin(), model.begin() + static_cast<std::ptrdiff_t>(line), std::int64_t{0});
            ASSERT_EQ(counts.Before(line), expected) << "step " << step;
            break;
        }
        }
    }
    ExpectSame(counts, model);
}

// The line at a count, against a walk over the model, for line ends that
// count nothing and that count 2, at counts around every line's start.
TEST(LineCounts, LineAtMatchesModel) {
    std::mt19937 random(64);
    for (int round = 0; round < 40; ++round) {
        const std::size_t lines = 1 + random() % 300;
        LineCounts counts;
        counts.Replace(0, 1, lines);
        std::vector<std::int64_t> model(lines);
        for (std::size_t line = 0; line < lines; ++line) {
            model[line] = random() % 4 == 0 ? 0 : random() % 200;
            counts.Set(line, model[line]);
        }
        // An edit in the middle leaves the kept sums after it stale.
        const std::size_t edited = random() % lines;
        model[edited] += 7;
        counts.Set(edited, model[edited]);
        for (const std::int64_t perLine : {0, 2}) {
            std::int64_t start = 0;
            for (std::size_t line = 0; line < lines; ++line) {
                const std::int64_t next = start + model[line] + perLine;
                for (const std::int64_t count : {start, start + model[line] / 2, next - 1}) {
                    // The last line starting at or before the count.
                    std::size_t expected = 0;
                    std::int64_t at = 0;
                    for (std::size_t l = 0; l < lines && at <= count; ++l) {
                        expected = l;
                        at += model[l] + perLine;
                    }
                    ASSERT_EQ(counts.LineAt(count, perLine), expected)
                        << "count " << count << " per line " << perLine;
                }
                start = next;
            }
            ASSERT_EQ(counts.LineAt(start + 1000, perLine), lines - 1);
        }
        ASSERT_EQ(counts.LineAt(-1, 2), 0U);
    }
}

TEST(LineCounts, LargeCountsSumBeyond32Bits) {
    LineCounts counts;
    counts.Replace(0, 1, 3);
    counts.Set(0, UINT32_MAX);
    counts.Set(1, UINT32_MAX);
    counts.Set(2, 5);
    EXPECT_EQ(counts.Total(), 2 * std::int64_t{UINT32_MAX} + 5);
    EXPECT_EQ(counts.Before(2), 2 * std::int64_t{UINT32_MAX});
}

} // namespace
