#pragma once

// The counting rules: what a length is counted in and what a line break
// costs. Plain C++, no Qt.

#include <cstdint>

namespace count {

// What lengths are counted in.
enum class Unit {
    Characters, // UTF-16 code units
    Bytes,      // bytes once encoded in code page 932
};

// The unit the check box chooses: 0 clear, 1 ticked, 2 grayed. Only a tick
// counts bytes.
constexpr Unit UnitFromCheckBox(int state) noexcept {
    return state == 1 ? Unit::Bytes : Unit::Characters;
}

// A line break is CR LF: it counts 2 in either unit.
inline constexpr std::int64_t kLineBreakCount = 2;

// A text's length in both units.
struct Counts {
    std::int64_t characters = 0; // UTF-16 code units
    std::int64_t bytes = 0;      // bytes once encoded in code page 932

    constexpr std::int64_t In(Unit unit) const noexcept {
        return unit == Unit::Bytes ? bytes : characters;
    }
    friend bool operator==(const Counts&, const Counts&) = default;
};

} // namespace count
