#pragma once

// The status report: six figures about the text, its selection and the
// clipboard text, measured against the maximum the user typed.

#include <cstdint>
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

struct RecountInput {
    std::u16string_view maxText;   // the maximum, as typed
    int unitState = 0;             // check box: 0 clear, 1 ticked, 2 grayed
    std::u16string_view text;      // the whole text, CR LF line breaks
    std::u16string_view selection; // the selected text, empty if none
    std::u16string_view clipboard; // the clipboard text, empty if none
};

struct RecountResult {
    std::u16string caption;
    bool setsColor = false;       // false: leave the label's colour as it was
    std::uint32_t color = kBlack; // meaningful only when setsColor
};

// The recount: the report and its colour, or the message alone when the
// maximum is not a number (or a number beyond 32 bits).
RecountResult Recount(const RecountInput& input);

// Length of a text in the unit: UTF-16 code units when `Unit` is 0, bytes of
// code page 932 otherwise.
std::int64_t CountIn(std::u16string_view text, std::int32_t Unit) noexcept;

} // namespace count
