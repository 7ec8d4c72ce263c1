// The recount (count/report.h) on any maximum, unit and texts: Measure agrees
// with counts made another way (the size of the encoding, the units), and the
// six figures of the report, read back from its caption, agree with sums of
// those counts; the colour is red exactly when the text is over the maximum.

#include "count/report.h"
#include "number_reference.h"
#include "platform/text/cp932.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "recount: %s\n", what);
    std::abort();
}

// The counts another way: characters as the number of UTF-16 units, bytes as the size of the code
// page 932 encoding.
count::Counts CountOtherwise(std::u16string_view text) {
    return {static_cast<std::int64_t>(text.size()),
            static_cast<std::int64_t>(platform::Cp932Encode(text).size())};
}

// Splits the caption at each CR LF; a caption whose last line lacks CR LF fails, and an empty
// caption gives no lines. For example "1 文字\r\n\r\n" gives "1 文字" and an empty line.
std::vector<std::u16string_view> Lines(std::u16string_view caption) {
    std::vector<std::u16string_view> lines;
    for (std::size_t at = 0; at < caption.size();) {
        const std::size_t end = caption.find(u"\r\n", at);
        if (end == std::u16string_view::npos) {
            Fail("the caption does not end in CR LF");
        }
        lines.push_back(caption.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The figure of a report line: the number just before the unit word.
std::int64_t Figure(std::u16string_view line, std::u16string_view unitWord) {
    if (!line.ends_with(unitWord)) {
        Fail("a line lacks its unit word");
    }
    line.remove_suffix(unitWord.size());
    std::size_t start = line.size();
    // Walks back over the digits that end the line once the unit word is gone.
    while (start > 0 && line[start - 1] >= u'0' && line[start - 1] <= u'9') {
        --start;
    }
    if (start == line.size()) {
        Fail("a line has no figure");
    }
    std::int64_t magnitude = 0;
    for (std::size_t i = start; i < line.size(); ++i) {
        magnitude = magnitude * 10 + (line[i] - u'0');
    }
    // A minus sign right before the digits negates: "-12 文字" with " 文字" gives start 1, magnitude
    // 12, then -12.
    return start > 0 && line[start - 1] == u'-' ? -magnitude : magnitude;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Only 1 selects bytes below; 0 and 2 both read the counts in characters.
    const int unitState = input.ConsumeIntegralInRange(0, 2);
    const std::u16string maxText = fuzz::UnitsFromBytes(input.ConsumeRandomLengthString(24));
    const std::u16string selection = fuzz::UnitsFromBytes(input.ConsumeRandomLengthString(64));
    const std::u16string clipboard = fuzz::UnitsFromBytes(input.ConsumeRandomLengthString(64));
    // The selection is part of the text.
    const std::u16string text = fuzz::UnitsFromBytes(input.ConsumeRandomLengthString(64)) +
                                selection +
                                fuzz::UnitsFromBytes(input.ConsumeRemainingBytesAsString());

    const count::Counts textCounts = count::Measure(text);
    const count::Counts selectionCounts = count::Measure(selection);
    const count::Counts clipboardCounts = count::Measure(clipboard);
    if (textCounts != CountOtherwise(text) || selectionCounts != CountOtherwise(selection) ||
        clipboardCounts != CountOtherwise(clipboard)) {
        Fail("Measure differs from the units and the size of the encoding");
    }

    const count::RecountResult result =
        count::Recount({maxText, unitState, textCounts, selectionCounts, clipboardCounts});
    // A maximum that is not numeric or is beyond 32 bits must give only the not-numeric message
    // and set no colour.
    const fuzz::ReferenceNumber maximum = fuzz::ReadNumber(maxText);
    if (!maximum.value) {
        if (result.caption != count::kNotNumericMessage || result.setsColor) {
            Fail("a maximum that is not a 32-bit number gives a report");
        }
        return 0;
    }

    const bool bytes = unitState == 1;
    const auto in = [bytes](const count::Counts& counts) {
        return bytes ? counts.bytes : counts.characters;
    };
    const std::int64_t total = in(textCounts);
    const std::int64_t selected = in(selectionCounts);
    const std::int64_t pasted = in(clipboardCounts);
    // The six figures in caption order: total, over the maximum, selected, unselected, clipboard,
    // and the total once the clipboard replaces the selection. Total 10, maximum 8, selected 3,
    // pasted 5 give 10, 2, 3, 7, 5, 12.
    const std::int64_t expected[] = {total,  total - *maximum.value,   selected, total - selected,
                                     pasted, total + pasted - selected};

    const std::vector<std::u16string_view> lines = Lines(result.caption);
    if (lines.size() != 8 || !lines[2].empty() || !lines[5].empty()) {
        Fail("the caption is not six figures in three groups");
    }
    // The unit word starts with a space, so Figure strips it along with the word.
    const std::u16string_view unitWord = bytes ? u" バイト" : u" 文字";
    const std::size_t figureLines[] = {0, 1, 3, 4, 6, 7};
    for (std::size_t i = 0; i < 6; ++i) {
        if (Figure(lines[figureLines[i]], unitWord) != expected[i]) {
            Fail("a figure differs from the counts");
        }
    }
    // The colour must always be set: red only when the total is strictly over the maximum, so a
    // total of 8 against a maximum of 8 stays black.
    if (!result.setsColor ||
        result.color != (total > *maximum.value ? count::kRed : count::kBlack)) {
        Fail("the colour does not follow the maximum");
    }
    return 0;
}
