#pragma once

// UTF-8 to UTF-16 for the common case, quickly: a long text another program
// hands over is nearly all plain characters, which a general decoder spends
// most of its time checking for what they are not. What this leaves is for
// a general decoder. Plain C++, no Qt.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct Utf8Prefix {
    std::size_t bytes = 0; // read
    std::size_t units = 0; // written
    // The bytes left are the start of a well-formed sequence that `bytes`
    // ends before it is complete: the next bytes may complete it.
    bool incomplete = false;
};

// Decodes the longest start of `bytes` that is well-formed UTF-8 of
// characters other than noncharacters (U+FDD0 to U+FDEF, and the last two
// of each plane) into `out`, which has room for bytes.size() units; stops
// before anything else, which is left to a general decoder.
Utf8Prefix DecodeUtf8Prefix(std::string_view bytes, char16_t* out) noexcept;

// A UTF-8 text that comes in pieces, decoded by DecodeUtf8Prefix as long as
// it holds only what that decodes, a sequence split between two pieces
// carried over to the next; from the first thing it leaves on, all that
// follows is for a general decoder, which then gets every byte from there,
// in order. (A sequence the text ends within is never written, as a general
// decoder that keeps its state leaves it.)
class Utf8Pieces {
public:
    struct Decoded {
        std::size_t units = 0; // written
        // For the general decoder, in this order: bytes carried over from
        // the piece before, then the rest of this one.
        std::string_view carried;
        std::string_view rest;
    };
    // Decodes the next piece into `out`, which has room for bytes.size() + 3
    // units. The views stay valid until the next call.
    Decoded Decode(std::string_view bytes, char16_t* out);
    // Whether all so far was decoded here.
    bool Quick() const noexcept { return quick_; }

private:
    std::string carried_;
    std::string handed_;
    bool quick_ = true;
};

} // namespace platform
