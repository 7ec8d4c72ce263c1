#pragma once

// The crossing between Qt's strings and the plain code's UTF-16 views. Both
// hold UTF-16, so a view of a QString costs no copy.

#include <QString>
#include <string_view>

namespace platform {

// A view of `text`, valid while `text` lives unchanged.
inline std::u16string_view View(const QString& text) noexcept {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace platform
