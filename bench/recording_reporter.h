#pragma once

// The console output of Google Benchmark, plus the CPU time per iteration of
// every repetition, so that a benchmark can print the ratios of its medians.
// CPU time, like the bytes/s figures: on a busy machine the wall-clock time
// also counts the time other processes hold the CPU.

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstddef>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own console reporter does.
    RecordingReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    name += "/" + run.run_name.args;
                }
                times_[name].push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median time per iteration of the benchmark `name` ("BM_Paste/1000000"
    // for one with an argument), or a negative value when it did not run.
    double Median(const std::string& name) const {
        const auto it = times_.find(name);
        if (it == times_.end() || it->second.empty()) {
            return -1;
        }
        std::vector<double> t = it->second;
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        return n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> times_;
};
