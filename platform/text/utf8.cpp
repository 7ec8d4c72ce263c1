#include "platform/text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

constexpr bool IsNoncharacter(char32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The length of the sequence a lead byte starts, and the range its second
// byte must lie in (which rules out overlong forms, surrogates and what lies
// beyond U+10FFFF); 0 for a byte no sequence starts with.
struct Lead {
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};
constexpr Lead LeadOf(unsigned char byte) {
    if (byte < 0x80) {
        return {1, 0, 0};
    }
    if (byte < 0xC2) {
        return {};
    }
    if (byte < 0xE0) {
        return {2};
    }
    if (byte == 0xE0) {
        return {3, 0xA0, 0xBF};
    }
    if (byte == 0xED) {
        return {3, 0x80, 0x9F};
    }
    if (byte < 0xF0) {
        return {3};
    }
    if (byte == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (byte < 0xF4) {
        return {4};
    }
    if (byte == 0xF4) {
        return {4, 0x80, 0x8F};
    }
    return {};
}

} // namespace

Utf8Prefix DecodeUtf8Prefix(std::string_view bytes, char16_t* out) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* in = begin;
    const unsigned char* const end = in + bytes.size();
    char16_t* written = out;
    while (in < end) {
        const unsigned char byte = *in;
        if (byte < 0x80) {
            // ASCII comes in runs: eight bytes at a time, then the rest of
            // the run. (Looking for a run after every character of a
            // Japanese text would cost it a fifth more.)
            while (end - in >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, in, sizeof word);
                if ((word & 0x8080808080808080ULL) != 0) {
                    break;
                }
                for (int i = 0; i < 8; ++i) {
                    written[i] = in[i];
                }
                in += 8;
                written += 8;
            }
            while (in < end && *in < 0x80) {
                *written++ = *in++;
            }
            continue;
        }
        // Three-byte sequences (most of Japanese) first.
        if (byte >= 0xE1 && byte <= 0xEF && byte != 0xED && end - in >= 3 &&
            IsContinuation(in[1]) && IsContinuation(in[2])) {
            const char32_t c = ((byte & 0x0FU) << 12) | ((in[1] & 0x3FU) << 6) | (in[2] & 0x3FU);
            if (IsNoncharacter(c)) {
                break;
            }
            *written++ = static_cast<char16_t>(c);
            in += 3;
            continue;
        }
        const Lead lead = LeadOf(byte);
        if (lead.length == 0) {
            break;
        }
        const auto left = end - in;
        // The bytes there are, as far as they go.
        bool wellFormed = true;
        for (int i = 1; i < lead.length && i < left; ++i) {
            const unsigned char next = in[i];
            wellFormed = wellFormed &&
                         (i == 1 ? next >= lead.low && next <= lead.high : IsContinuation(next));
        }
        if (!wellFormed) {
            break;
        }
        if (left < lead.length) {
            return {static_cast<std::size_t>(in - begin), static_cast<std::size_t>(written - out),
                    true};
        }
        char32_t c = 0;
        if (lead.length == 2) {
            c = ((byte & 0x1FU) << 6) | (in[1] & 0x3FU);
        } else if (lead.length == 3) {
            c = ((byte & 0x0FU) << 12) | ((in[1] & 0x3FU) << 6) | (in[2] & 0x3FU);
        } else {
            c = ((byte & 0x07U) << 18) | ((in[1] & 0x3FU) << 12) | ((in[2] & 0x3FU) << 6) |
                (in[3] & 0x3FU);
        }
        if (IsNoncharacter(c)) {
            break;
        }
        if (c >= 0x10000) {
            *written++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *written++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            *written++ = static_cast<char16_t>(c);
        }
        in += lead.length;
    }
    return {static_cast<std::size_t>(in - begin), static_cast<std::size_t>(written - out), false};
}

Utf8Pieces::Decoded Utf8Pieces::Decode(std::string_view bytes, char16_t* out) {
    Decoded decoded;
    if (!quick_) {
        decoded.rest = bytes;
        return decoded;
    }
    if (!carried_.empty()) {
        // The sequence the piece before began, with what it needs of this
        // one: a sequence has four bytes at most.
        const std::size_t held = carried_.size();
        const std::size_t taken = std::min(bytes.size(), 4 - held);
        std::string joined = carried_;
        joined.append(bytes.substr(0, taken));
        const Utf8Prefix prefix = DecodeUtf8Prefix(joined, out);
        if (prefix.bytes > held) {
            decoded.units = prefix.units;
            bytes.remove_prefix(prefix.bytes - held);
            carried_.clear();
        } else if (prefix.incomplete && taken == bytes.size()) {
            carried_ = std::move(joined); // still short of its end
            return decoded;
        } else {
            quick_ = false;
            handed_ = std::move(carried_);
            carried_.clear();
            decoded.carried = handed_;
            decoded.rest = bytes;
            return decoded;
        }
    }
    const Utf8Prefix prefix = DecodeUtf8Prefix(bytes, out + decoded.units);
    decoded.units += prefix.units;
    bytes.remove_prefix(prefix.bytes);
    if (prefix.incomplete) {
        carried_.assign(bytes);
    } else if (!bytes.empty()) {
        quick_ = false;
        decoded.rest = bytes;
    }
    return decoded;
}

} // namespace platform
