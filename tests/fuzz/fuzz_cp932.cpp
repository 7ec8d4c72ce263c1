// Code page 932 against glibc's iconv "CP932": the byte count equals the size
// of the encoding, the encoding equals iconv's code point by code point ('?'
// for what it cannot encode, and for the tag characters iconv drops), and
// decoding equals iconv's wherever iconv decodes, with one U+FFFD per error
// otherwise (see platform/text/cp932.h).
//
// The input is used twice: as UTF-16 units (two bytes each) to count and
// encode, and as bytes to decode.

#include "platform/text/cp932.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "iconv_open(%s, %s) failed\n", to, from);
            std::abort();
        }
    }
    // The whole input converted, or nullopt when iconv refuses it.
    std::optional<std::string> Convert(std::string_view in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 4 + 16, '\0');
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return std::nullopt;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The tag characters U+E0000-U+E007F: glibc's iconv drops them and writes
// nothing, where the program writes '?' for them as for every code point
// the code page lacks.
bool IsTagCharacter(char16_t high, char16_t low) {
    const char32_t codePoint = 0x10000 + ((char32_t{high} - 0xD800) << 10) + (low - 0xDC00);
    return codePoint >= 0xE0000 && codePoint <= 0xE007F;
}

std::string EncodeWithIconv(std::u16string_view text) {
    static Iconv encoder("CP932", "UTF-16LE");
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t units =
            IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1]) ? 2 : 1;
        if (units == 2 && IsTagCharacter(text[i], text[i + 1])) {
            out += '?';
            i += units;
            continue;
        }
        std::string le;
        for (std::size_t k = 0; k < units; ++k) {
            le += static_cast<char>(text[i + k] & 0xFF);
            le += static_cast<char>(text[i + k] >> 8);
        }
        out += encoder.Convert(le).value_or("?");
        i += units;
    }
    return out;
}

bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::u16string DecodeWithIconv(std::string_view bytes) {
    static Iconv decoder("UTF-16LE", "CP932");
    const auto utf16 = [](const std::string& le) {
        std::u16string units;
        for (std::size_t k = 0; k + 1 < le.size(); k += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(le[k]) |
                                           static_cast<unsigned char>(le[k + 1]) << 8);
        }
        return units;
    };
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (IsLeadByte(b) && i + 1 < bytes.size()) {
            if (const auto pair = decoder.Convert(bytes.substr(i, 2))) {
                out += utf16(*pair);
                i += 2;
            } else {
                out += u'\uFFFD';
                i += static_cast<unsigned char>(bytes[i + 1]) < 0x80 ? 1 : 2;
            }
        } else if (const auto single =
                       IsLeadByte(b) ? std::nullopt : decoder.Convert(bytes.substr(i, 1))) {
            out += utf16(*single);
            ++i;
        } else {
            out += u'\uFFFD';
            ++i;
        }
    }
    return out;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "code page 932: %s differs\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        text += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    }

    const std::string encoded = platform::Cp932Encode(text);
    if (platform::Cp932ByteLength(text) != static_cast<std::int64_t>(encoded.size())) {
        Fail("the byte count and the size of the encoding");
    }
    if (encoded != EncodeWithIconv(text)) {
        Fail("the encoding and iconv's");
    }
    if (platform::Cp932Decode(bytes) != DecodeWithIconv(bytes)) {
        Fail("the decoding and iconv's");
    }
    return 0;
}
