// platform::IsNumeric and platform::ToLong against an independent reading of
// the same text (number_reference.h).

#include "number_reference.h"
#include "platform/text/convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Each input byte becomes one UTF-16 unit, so bytes from 0x80 up reach full-width digits, signs,
// space and surrogates as well as ASCII.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = fuzz::UnitsFromBytes({reinterpret_cast<const char*>(data), size});
    const fuzz::ReferenceNumber expected = fuzz::ReadNumber(text);
    const bool numeric = platform::IsNumeric(text);
    const platform::ToLongResult converted = platform::ToLong(text);

    // Three outcomes must match: not numeric gives NotNumeric, numeric but beyond 32 bits gives
    // OutOfRange, otherwise Ok with the rounded value; for example "2.5" must give 2 and "3.5"
    // give 4, since an exact half rounds to the even neighbour.
    bool agrees = numeric == expected.numeric;
    if (!expected.numeric) {
        agrees = agrees && converted.status == platform::ToLongStatus::NotNumeric;
    } else if (!expected.value) {
        agrees = agrees && converted.status == platform::ToLongStatus::OutOfRange;
    } else {
        agrees = agrees && converted.status == platform::ToLongStatus::Ok &&
                 converted.value == *expected.value;
    }
    if (!agrees) {
        // The text is printed in its ASCII form, so non-ASCII units show as their ASCII twins or
        // '#'.
        std::fprintf(stderr,
                     "text \"%s\": IsNumeric %d, ToLong status %d value %d; expected %d %s\n",
                     fuzz::ToAsciiForm(text).c_str(), numeric, static_cast<int>(converted.status),
                     converted.value, expected.numeric,
                     expected.value ? std::to_string(*expected.value).c_str() : "out of range");
        std::abort();
    }
    return 0;
}
