// The counting model (model/text_model.h) under random edits: after every
// edit (its text handed over whole or in pieces), each of its answers (lines, positions, the length
// of the text and of ranges, where a limit falls in either unit, the next character code page 932
// cannot hold, the next one whose bytes depend on the converter) equals what counting the text
// itself gives.

#include "model/text_model.h"
#include "number_reference.h"
#include "tests/model/text_reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "model: %s differs from the text\n", what);
    std::abort();
}

// Units for an inserted text: those of the other fuzzers, with a vertical
// tab standing for U+2029, the document's own line break.
std::u16string Inserted(FuzzedDataProvider& input) {
    std::u16string text = fuzz::UnitsFromBytes(input.ConsumeRandomLengthString(48));
    for (char16_t& c : text) {
        if (c == u'\v') {
            c = u'\u2029';
        }
    }
    return text;
}

void CheckAt(const reference::Text& text, const model::TextModel& model, std::size_t position,
             std::size_t to, std::int64_t limit) {
    const std::size_t line = text.LineOf(position);
    const std::size_t start = position == 0 ? 0 : text.Plain().rfind(u'\n', position - 1) + 1;
    if (model.LineOf(position) != line || model.LineStart(line) != start) {
        Fail("the line of a position or where it starts");
    }
    if (model.NextUnheld(position) != text.NextUnheld(position)) {
        Fail("the next unheld character");
    }
    if (model.NextConverterDependent(position) != text.NextConverterDependent(position)) {
        Fail("the next converter-dependent character");
    }
    const std::size_t named = model.NextLineMaybeMarked(line);
    const std::size_t none = text.Plain().size() + 1;
    const std::size_t marked = std::min(text.NextUnheld(start).value_or(none),
                                        text.NextConverterDependent(start).value_or(none));
    if (named < line || named > model.Lines() || (marked != none && text.LineOf(marked) < named)) {
        Fail("the next line that may hold a mark");
    }
    if (model.Length(position, to) != text.Length(position, to)) {
        Fail("the length of a range");
    }
    for (const count::Unit unit : {count::Unit::Characters, count::Unit::Bytes}) {
        if (model.LimitStart(limit, unit) != text.LimitStart(limit, unit)) {
            Fail("where the limit falls");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    reference::Text text;
    model::TextModel model(text);
    while (input.remaining_bytes() > 0) {
        const std::size_t positions = text.Plain().size();
        const auto position = input.ConsumeIntegralInRange<std::size_t>(0, positions);
        const auto removed = input.ConsumeIntegralInRange<std::size_t>(0, positions - position);
        const std::u16string inserted = Inserted(input);
        // Handed over whole, or in up to three pieces cut anywhere.
        std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 3));
        for (std::size_t& cut : cuts) {
            cut = input.ConsumeIntegralInRange<std::size_t>(0, inserted.size());
        }
        std::sort(cuts.begin(), cuts.end());
        text.Replace(position, removed, inserted);
        if (cuts.empty()) {
            model.Replace(position, removed, inserted);
        } else {
            reference::Pieces pieces(inserted, cuts);
            model.Replace(position, removed, pieces);
        }

        const std::size_t now = text.Plain().size();
        if (model.Positions() != now || model.Lines() != text.LineOf(now) + 1) {
            Fail("the number of positions or lines");
        }
        if (model.Length() != text.Length(0, now)) {
            Fail("the length of the text");
        }
        const auto from = input.ConsumeIntegralInRange<std::size_t>(0, now);
        const auto to = input.ConsumeIntegralInRange<std::size_t>(from, now);
        const auto total = model.Length().bytes + model.Length().characters;
        CheckAt(text, model, from, to, input.ConsumeIntegralInRange<std::int64_t>(-1, total));
    }
    // Once at the end, all over the text.
    const std::size_t now = text.Plain().size();
    const std::size_t step = now / 256 + 1;
    for (std::size_t position = 0; position <= now; position += step) {
        CheckAt(text, model, position, now, static_cast<std::int64_t>(position));
    }
    return 0;
}
