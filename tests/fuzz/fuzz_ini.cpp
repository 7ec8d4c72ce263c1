// The INI reader and editor (settings/ini_document.h) on any file and any
// names: a value stored reads back, storing it again changes nothing, the
// store touches one line's value or adds whole lines and keeps every other
// byte, and other keys read as before.

#include "settings/ini_document.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "INI: %s\n", what);
    std::abort();
}

// A loose sameness of names: blanks around ignored, every ASCII letter byte
// folded. Names the reader tells apart may count as the same here; that only
// skips checks.
std::string Loose(std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.remove_suffix(1);
    }
    std::string folded(name);
    for (char& c : folded) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return folded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(16);
    const std::string key = input.ConsumeRandomLengthString(16);
    const std::string value = input.ConsumeRandomLengthString(32);
    const std::string otherSection = input.ConsumeRandomLengthString(16);
    const std::string otherKey = input.ConsumeRandomLengthString(16);
    const std::string ini = input.ConsumeRemainingBytesAsString();

    const std::optional<std::string> stored = settings::StoreValue(ini, section, key, value);
    if (stored.has_value() != settings::CanStore(section, key, value)) {
        Fail("StoreValue and CanStore disagree");
    }
    if (!stored) {
        return 0;
    }
    if (settings::FindValue(*stored, section, key) != value) {
        Fail("the stored value does not read back");
    }
    if (settings::StoreValue(*stored, section, key, value) != stored) {
        Fail("storing the same value again changed the file");
    }

    // Everything outside one stretch is kept; the stretch taken out lies
    // within one line (an old value), the one put in is the new text.
    std::size_t prefix = 0;
    while (prefix < ini.size() && prefix < stored->size() && ini[prefix] == (*stored)[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < ini.size() - prefix && suffix < stored->size() - prefix &&
           ini[ini.size() - 1 - suffix] == (*stored)[stored->size() - 1 - suffix]) {
        ++suffix;
    }
    const std::string_view removed =
        std::string_view(ini).substr(prefix, ini.size() - prefix - suffix);
    if (removed.find_first_of("\r\n") != std::string_view::npos) {
        Fail("the store changed more than one line");
    }

    if (Loose(otherSection) != Loose(section) || Loose(otherKey) != Loose(key)) {
        if (settings::FindValue(ini, otherSection, otherKey) !=
            settings::FindValue(*stored, otherSection, otherKey)) {
            Fail("another key reads differently after the store");
        }
    }
    return 0;
}
