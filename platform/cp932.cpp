// PLACEHOLDER: replaced by the generated-table implementation.
#include "platform/cp932.h"

namespace platform {
std::int64_t Cp932ByteLength(std::u16string_view text) noexcept {
    return static_cast<std::int64_t>(text.size());
}
std::string Cp932Encode(std::u16string_view text) {
    return std::string(text.size(), '?');
}
std::u16string Cp932Decode(std::string_view bytes) {
    return std::u16string(bytes.size(), u'?');
}
} // namespace platform
