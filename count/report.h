#pragma once

// The status report: six figures about the text, its selection and the
// clipboard text, measured against the maximum the user typed.

#include "count/counts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace count {

// One report line: the label right-aligned in 7 full-width columns, the figure
// right-aligned in 7 half-width columns, the unit word (" 文字" for Unit 0,
// " バイト" otherwise) and CR LF. A longer label or figure gets no padding and
// widens its line.
std::u16string AddString(std::u16string_view Head, std::int64_t StrLen, std::int32_t Unit);

// Shown instead of the report when the maximum is not a number.
inline constexpr std::u16string_view kNotNumericMessage = u"最大文字数が数値として認識できません";

inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kRed = 0x0000FF; // colour word: the low byte is red

// The length of a text, line breaks written CR LF, in both units.
Counts Measure(std::u16string_view text) noexcept;

struct RecountInput {
    std::u16string_view maxText; // the maximum, as typed
    int unitState = 0;           // check box: 0 clear, 1 ticked, 2 grayed
    Counts text;                 // the whole text
    Counts selection;            // the selected text; zero if none
    Counts clipboard;            // the clipboard text; zero if none
};

struct RecountResult {
    std::u16string caption;
    bool setsColor = false;       // false: leave the label's colour as it was
    std::uint32_t color = kBlack; // meaningful only when setsColor
    // The maximum as the number the report compares with; none with the
    // message.
    std::optional<std::int32_t> maximum;
};

// The recount: the report and its colour in the unit the check box chooses
// (bytes when ticked, characters when clear or grayed), or the message alone
// when the maximum is not a number (or a number beyond 32 bits).
RecountResult Recount(const RecountInput& input);

} // namespace count
