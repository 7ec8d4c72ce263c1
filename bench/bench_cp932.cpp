// Byte counting in code page 932 on a novel-length text, against glibc iconv
// converting the same text and against a plain read of the same buffer, all
// in one run. Ends with the two throughput ratios (from the median CPU times
// of the repetitions), e.g.
//   byte count vs iconv: 12.3x
//   byte count vs plain read: 0.85x

#include "manuscript.h"
#include "platform/text/cp932.h"
#include "recording_reporter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kTextUnits = 10'000'000;

const std::u16string& Text() {
    static const std::u16string text = bench::Manuscript(kTextUnits);
    return text;
}

std::int64_t TextBytes() {
    return static_cast<std::int64_t>(Text().size() * sizeof(char16_t));
}

// Each iteration starts with ClobberMemory, so the text must be read afresh,
// and hands its result to DoNotOptimize as a const value. (Handing it a
// non-const local such as the data pointer made GCC 12 -O3 read through a
// clobbered pointer with Debian's Google Benchmark 1.7.1.)

void BM_ByteCount(benchmark::State& state) {
    const std::u16string_view text = Text();
    for (auto _ : state) {
        benchmark::ClobberMemory();
        const std::int64_t bytes = platform::Cp932ByteLength(text);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * TextBytes());
}

void BM_Iconv(benchmark::State& state) {
    const std::u16string_view text = Text();
    // The text as it lies in memory.
    const char* utf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
    iconv_t cd = iconv_open("CP932", utf16);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open of CP932 failed");
        return;
    }
    std::vector<char> out(text.size() * 2);
    std::size_t converted = 0;
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv's input is char*, but it does not write through it.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
        std::size_t inLeft = text.size() * sizeof(char16_t);
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            state.SkipWithError("iconv failed on the text");
            break;
        }
        converted = out.size() - outLeft;
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    if (converted != 0 && static_cast<std::int64_t>(converted) != platform::Cp932ByteLength(text)) {
        state.SkipWithError("iconv and Cp932ByteLength disagree on the text");
    }
    state.SetBytesProcessed(state.iterations() * TextBytes());
}

// The plain read: every unit read once and summed, the sum kept. The compiler
// vectorizes the loop, so this is about as fast as the buffer can be read.
void BM_PlainRead(benchmark::State& state) {
    const std::u16string_view text = Text();
    for (auto _ : state) {
        benchmark::ClobberMemory();
        std::uint32_t sum = 0;
        for (const char16_t c : text) {
            sum += c;
        }
        const std::uint32_t result = sum;
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * TextBytes());
}

// For comparison only: every unit handed to DoNotOptimize one at a time,
// which keeps the loop scalar (what any per-unit table lookup starts from).
void BM_ScalarRead(benchmark::State& state) {
    const std::u16string_view text = Text();
    for (auto _ : state) {
        benchmark::ClobberMemory();
        for (const char16_t c : text) {
            benchmark::DoNotOptimize(c);
        }
    }
    state.SetBytesProcessed(state.iterations() * TextBytes());
}

constexpr int kRepetitions = 5;

BENCHMARK(BM_ByteCount)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_Iconv)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_ScalarRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const std::u16string& text = Text();
    std::printf("text: %zu UTF-16 units, %lld bytes in code page 932\n", text.size(),
                static_cast<long long>(platform::Cp932ByteLength(text)));
    std::fflush(stdout);

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double count = reporter.Median("BM_ByteCount");
    const double iconvTime = reporter.Median("BM_Iconv");
    const double plain = reporter.Median("BM_PlainRead");
    const double scalar = reporter.Median("BM_ScalarRead");
    if (count <= 0 || iconvTime <= 0 || plain <= 0) {
        std::fprintf(stderr, "bench_cp932: a benchmark did not run; no ratios\n");
        return 1;
    }
    // Same text, so the ratio of throughputs is the inverse ratio of times.
    if (scalar > 0) {
        std::printf("(for comparison) byte count vs scalar read: %.2fx\n", scalar / count);
    }
    std::printf("byte count vs iconv: %.1fx\n", iconvTime / count);
    std::printf("byte count vs plain read: %.2fx\n", plain / count);
    return 0;
}
