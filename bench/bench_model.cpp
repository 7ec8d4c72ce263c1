// The counting model (model/text_model.h) on manuscripts of 1 M and 10 M
// UTF-16 units, against one pass of the code page 932 counter over the same
// text or line. Ends with ratios of the median CPU times, e.g.
//   paste of 10000000 units vs one pass over them: 3.1x
//   typed character at 10000000 vs 1000000 units: 1.1x
// A paste costs a few passes over what is pasted at any length, and a typed
// character about the same at any length.

#include "manuscript.h"
#include "model/text_model.h"
#include "platform/text/cp932.h"
#include "recording_reporter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A manuscript as a document holds it: its lines, and the text with LF
// breaks as an edit inserts it.
class Document : public model::LineSource {
public:
    explicit Document(std::size_t units) {
        const std::u16string manuscript = bench::Manuscript(units);
        for (const char16_t c : manuscript) {
            if (c != u'\r') {
                text.push_back(c);
            }
        }
        std::size_t start = 0;
        for (std::size_t at = text.find(u'\n'); at != std::u16string::npos;
             at = text.find(u'\n', start)) {
            lines.push_back(text.substr(start, at - start));
            start = at + 1;
        }
        lines.push_back(text.substr(start));
    }
    std::u16string_view Line(std::size_t line) const override { return lines[line]; }
    std::size_t Lines() const override { return lines.size(); }

    std::u16string text;
    std::vector<std::u16string> lines;
};

const Document& Manuscript(std::size_t units) {
    static std::map<std::size_t, std::unique_ptr<Document>> documents;
    auto& document = documents[units];
    if (!document) {
        document = std::make_unique<Document>(units);
    }
    return *document;
}

void BM_Paste(benchmark::State& state) {
    const Document& document = Manuscript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        model::TextModel model(document);
        model.Replace(0, 0, document.text);
        benchmark::DoNotOptimize(model.Length());
    }
}

// What measuring the text takes at the least: its bytes and where it holds
// something code page 932 cannot.
void BM_OnePass(benchmark::State& state) {
    const Document& document = Manuscript(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::ClobberMemory();
        const std::int64_t bytes = platform::Cp932ByteLength(document.text);
        const std::size_t unheld = platform::Cp932FindUnheld(document.text);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(unheld);
    }
}

// A character typed in the middle of the text and taken out again, with the
// report's questions asked after each: the length, the length of a
// selection of a tenth of the text, where a limit falls and the next
// character code page 932 cannot hold.
void BM_TypedCharacter(benchmark::State& state) {
    Document document = Manuscript(static_cast<std::size_t>(state.range(0)));
    model::TextModel model(document);
    model.Replace(0, 0, document.text);
    const std::size_t line = model.Lines() / 2;
    const std::size_t at =
        model.LineStart(line) + std::min<std::size_t>(3, document.lines[line].size());
    const std::size_t tenth = model.Positions() / 10;
    const std::int64_t limit = model.Length().bytes / 2;
    for (auto _ : state) {
        for (const bool typing : {true, false}) {
            std::u16string& text = document.lines[line];
            const std::size_t offset = at - model.LineStart(line);
            if (typing) {
                text.insert(offset, 1, u'字');
                model.Replace(at, 0, u"字");
            } else {
                text.erase(offset, 1);
                model.Replace(at, 1, u"");
            }
            benchmark::DoNotOptimize(model.Length());
            benchmark::DoNotOptimize(model.Length(at - std::min(at, tenth), at));
            benchmark::DoNotOptimize(model.LimitStart(limit, count::Unit::Bytes));
            benchmark::DoNotOptimize(model.NextUnheld(at));
        }
    }
}

constexpr int kRepetitions = 5;

BENCHMARK(BM_Paste)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_OnePass)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions);
BENCHMARK(BM_TypedCharacter)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ran = true;
    for (const char* size : {"1000000", "10000000"}) {
        const double paste = reporter.Median(std::string("BM_Paste/") + size);
        const double pass = reporter.Median(std::string("BM_OnePass/") + size);
        if (paste > 0 && pass > 0) {
            std::printf("paste of %s units vs one pass over them: %.1fx\n", size, paste / pass);
        } else {
            ran = false;
        }
    }
    const double small = reporter.Median("BM_TypedCharacter/1000000");
    const double large = reporter.Median("BM_TypedCharacter/10000000");
    if (small > 0 && large > 0) {
        std::printf("typed character at 10000000 vs 1000000 units: %.2fx\n", large / small);
    } else {
        ran = false;
    }
    if (!ran) {
        std::fprintf(stderr, "bench_model: a benchmark did not run; no ratios\n");
        return 1;
    }
    return 0;
}
