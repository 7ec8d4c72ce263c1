#pragma once

// Text and number conversions the rest of the program relies on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The numbers a user may type as a maximum:
//   surrounding spaces (ASCII space, tab, U+3000) are ignored;
//   an optional sign '+' or '-' (or full-width '＋' '－');
//   decimal digits, ASCII or full-width, with ',' allowed only between digits;
//   an optional fraction after '.'.
// At least one digit is needed; anything else fails.
bool IsNumeric(std::u16string_view text) noexcept;

enum class ToLongStatus {
    Ok,
    NotNumeric, // fails IsNumeric
    OutOfRange, // numeric, but its rounded value does not fit 32 bits
};

struct ToLongResult {
    ToLongStatus status = ToLongStatus::NotNumeric;
    std::int32_t value = 0;
};

// A numeric text to a 32-bit integer; a fraction rounds to the nearest
// integer, exact halves to even.
ToLongResult ToLong(std::u16string_view text) noexcept;

// A 32-bit value to 16 bits, or nothing when it does not fit.
std::optional<std::int16_t> ToInteger(std::int32_t value) noexcept;

// The counting unit stored in the settings as a check box value: 0 clear,
// 1 ticked, 2 grayed. Anything but a number that rounds to 0, 1 or 2 counts
// characters (0), so a damaged setting never stops the program starting.
int UnitFromSetting(std::u16string_view stored) noexcept;

// Decimal text: '-' in front of negatives, nothing in front of zero or positives.
std::u16string DecimalText(std::int64_t value);

// Length in UTF-16 code units.
std::int64_t Utf16Length(std::u16string_view text) noexcept;

// `count` copies of `ch`; nothing for a count of zero or less.
std::u16string RepeatChar(std::int64_t count, char16_t ch);

} // namespace platform
