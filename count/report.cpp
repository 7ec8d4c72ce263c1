#include "count/report.h"

#include "platform/text/convert.h"
#include "platform/text/cp932.h"

namespace count {
namespace {

// Both columns are 7 wide: full-width for the label, half-width for the figure.
constexpr std::int64_t kColumnWidth = 7;

} // namespace

std::u16string AddString(std::u16string_view Head, std::int64_t StrLen, std::int32_t Unit) {
    const std::u16string figure = platform::DecimalText(StrLen);
    const std::u16string_view unitWord = Unit == 0 ? u" 文字" : u" バイト";

    std::u16string line;
    line.reserve(24);
    line += platform::RepeatChar(kColumnWidth - platform::Utf16Length(Head), u'\u3000');
    line += Head;
    line += platform::RepeatChar(kColumnWidth - platform::Utf16Length(figure), u' ');
    line += figure;
    line += unitWord;
    line += u"\r\n";
    return line;
}

Counts Measure(std::u16string_view text) noexcept {
    return {platform::Utf16Length(text), platform::Cp932ByteLength(text)};
}

RecountResult Recount(const RecountInput& input) {
    RecountResult result;
    if (!platform::IsNumeric(input.maxText)) {
        result.caption = kNotNumericMessage;
        return result;
    }

    const count::Unit unit = UnitFromCheckBox(input.unitState);
    const std::int32_t Unit = unit == count::Unit::Bytes ? 1 : 0;
    const std::int64_t total = input.text.In(unit);
    const std::int64_t selected = input.selection.In(unit);
    const std::int64_t clipboard = input.clipboard.In(unit);

    // A number beyond 32 bits cannot be a maximum; say so rather than guess.
    const platform::ToLongResult maximum = platform::ToLong(input.maxText);
    if (maximum.status != platform::ToLongStatus::Ok) {
        result.caption = kNotNumericMessage;
        return result;
    }

    result.maximum = maximum.value;
    result.setsColor = true;
    result.color = total > maximum.value ? kRed : kBlack;

    // Figures are 64-bit: with a maximum near the lowest 32-bit value the
    // comparison would not fit 32 bits, and it is shown as it is.
    std::u16string& report = result.caption;
    report.reserve(8 * 24);
    report += AddString(u"現在の文字数：", total, Unit);
    report += AddString(u"文字数比較：", total - maximum.value, Unit);
    report += u"\r\n";
    report += AddString(u"選択文字数：", selected, Unit);
    report += AddString(u"削除後文字数：", total - selected, Unit);
    report += u"\r\n";
    report += AddString(u"貼付文字数：", clipboard, Unit);
    report += AddString(u"貼付後文字数：", total + clipboard - selected, Unit);
    return result;
}

} // namespace count
