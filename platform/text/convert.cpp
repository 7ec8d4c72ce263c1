/*
 * Reads user-typed numbers into a small summary: the integer part, which saturates; the first
 * fraction digit; and whether any later fraction digit is non-zero. That summary is enough for
 * ToLong to round half to even and to check the 32-bit range. The same summary serves IsNumeric,
 * and UnitFromSetting chains ToLong and ToInteger. The file also formats decimals, measures UTF-16
 * length and repeats characters.
 */
#include "platform/text/convert.h"

#include <limits>

namespace platform {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'０' && c <= u'９') {
        return c - u'０';
    }
    return -1;
}

// What a numeric text says, kept small enough to round and range-check:
// the integer part saturates once it is clearly beyond 32 bits.
struct Parsed {
    bool negative = false;
    std::uint64_t integer = 0;
    bool integerTooLarge = false;
    int firstFractionDigit = 0;
    bool fractionRestNonZero = false;
};

// Saturation caps the integer part at 2^40, which is far above the 32-bit range even after
// rounding adds one, and it keeps integer * 10 + digit well inside 64 bits.
constexpr std::uint64_t kSaturation = std::uint64_t{1} << 40;

std::optional<Parsed> Parse(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    text = text.substr(begin, end - begin);

    Parsed parsed;
    std::size_t i = 0;
    if (i < text.size()) {
        const char16_t c = text[i];
        // The sign is taken only once, at the start: in "--5" the second '-' stops the digit loop
        // and then fails the '.' check.
        if (c == u'+' || c == u'＋') {
            ++i;
        } else if (c == u'-' || c == u'－') {
            parsed.negative = true;
            ++i;
        }
    }

    bool anyDigit = false;
    bool previousWasDigit = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        const int digit = DigitValue(c);
        if (digit >= 0) {
            anyDigit = true;
            previousWasDigit = true;
            if (!parsed.integerTooLarge) {
                parsed.integer = parsed.integer * 10 + static_cast<std::uint64_t>(digit);
                parsed.integerTooLarge = parsed.integer >= kSaturation;
            }
        } else if (c == u',') {
            // A thousands separator stands between two digits.
            if (!previousWasDigit || i + 1 >= text.size() || DigitValue(text[i + 1]) < 0) {
                return std::nullopt;
            }
            previousWasDigit = false;
        } else {
            // Only a '.' may follow the digits: "12a" fails below, and a ',' after the '.' fails
            // in the fraction loop.
            break;
        }
    }

    if (i < text.size()) {
        if (text[i] != u'.') {
            return std::nullopt;
        }
        ++i;
        bool first = true;
        for (; i < text.size(); ++i) {
            const int digit = DigitValue(text[i]);
            if (digit < 0) {
                return std::nullopt;
            }
            anyDigit = true;
            // Rounding needs only the first fraction digit and whether any later digit is
            // non-zero: "2.50" is an exact half, while "2.501" lies above it.
            if (first) {
                parsed.firstFractionDigit = digit;
                first = false;
            } else if (digit != 0) {
                parsed.fractionRestNonZero = true;
            }
        }
    }

    // "+" or "." alone has no digit and fails, but ".5" passes with an integer part of 0.
    if (!anyDigit) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

bool IsNumeric(std::u16string_view text) noexcept {
    return Parse(text).has_value();
}

ToLongResult ToLong(std::u16string_view text) noexcept {
    const std::optional<Parsed> parsed = Parse(text);
    if (!parsed) {
        return {ToLongStatus::NotNumeric, 0};
    }
    if (parsed->integerTooLarge) {
        return {ToLongStatus::OutOfRange, 0};
    }

    std::uint64_t magnitude = parsed->integer;
    const int first = parsed->firstFractionDigit;
    const bool exactHalf = first == 5 && !parsed->fractionRestNonZero;
    // Rounding works on the magnitude, so it is symmetric: "2.5" gives 2, "3.5" gives 4, "2.51"
    // gives 3, and "-2.5" gives -2.
    const bool roundUp =
        first > 5 || (first == 5 && !exactHalf) || (exactHalf && magnitude % 2 == 1);
    if (roundUp) {
        ++magnitude;
    }

    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (parsed->negative) {
        // A negative value may reach 2147483648, which is why "-2147483648" fits; negating it in
        // 64 bits avoids overflowing a 32-bit negation.
        if (magnitude > kMax + 1) {
            return {ToLongStatus::OutOfRange, 0};
        }
        return {ToLongStatus::Ok, static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))};
    }
    if (magnitude > kMax) {
        return {ToLongStatus::OutOfRange, 0};
    }
    return {ToLongStatus::Ok, static_cast<std::int32_t>(magnitude)};
}

std::optional<std::int16_t> ToInteger(std::int32_t value) noexcept {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

int UnitFromSetting(std::u16string_view stored) noexcept {
    const ToLongResult number = ToLong(stored);
    if (number.status != ToLongStatus::Ok) {
        return 0;
    }
    const std::optional<std::int16_t> value = ToInteger(number.value);
    // "1.5" rounds to 2 (grayed), "-0.4" rounds to 0, and "3" counts as 0.
    if (!value || *value < 0 || *value > 2) {
        return 0;
    }
    return *value;
}

std::u16string DecimalText(std::int64_t value) {
    // Work on the magnitude as unsigned so the lowest 64-bit value has one.
    std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    // The widest text is 19 digits plus a '-', so 24 units are enough.
    char16_t buffer[24];
    std::size_t pos = sizeof buffer / sizeof buffer[0];
    do {
        buffer[--pos] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        buffer[--pos] = u'-';
    }
    return std::u16string(buffer + pos, buffer + sizeof buffer / sizeof buffer[0]);
}

std::int64_t Utf16Length(std::u16string_view text) noexcept {
    return static_cast<std::int64_t>(text.size());
}

std::u16string RepeatChar(std::int64_t count, char16_t ch) {
    // A count of zero or less returns early, before the size_t cast, which would otherwise turn a
    // negative count into a huge size.
    if (count <= 0) {
        return {};
    }
    return std::u16string(static_cast<std::size_t>(count), ch);
}

} // namespace platform
