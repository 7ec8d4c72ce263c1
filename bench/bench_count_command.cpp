// `varnoku --count` on a 10 M-unit file against `iconv -f UTF-8 -t CP932
// FILE | wc -c`, the shell's way to get the same byte count, in one run: the
// two commands are run in turns, run for run, so a busy machine weighs on both
// alike. Prints the median wall-clock and processor times of each (the
// processor time of every process a command started) and the ratios, e.g.
//   --count --bytes vs iconv | wc -c: 0.42x (processor time)
//
//   bench_count_command [RUNS]   (default 9)

#include "manuscript.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr std::size_t kTextUnits = 10'000'000;

struct Times {
    double wallMs = 0;
    double cpuMs = 0;
};

double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs `command` through the shell and returns its exit status and times.
Times Time(const std::string& command, int& status) {
    const double cpuBefore = ChildrenCpuMs();
    const auto start = std::chrono::steady_clock::now();
    const int result = std::system(command.c_str());
    const auto end = std::chrono::steady_clock::now();
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            ChildrenCpuMs() - cpuBefore};
}

std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, read);
        }
        pclose(pipe);
    }
    return output;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Quoted(const QString& path) {
    return "'" + path.toStdString() + "'";
}

} // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString file = dir.filePath(QStringLiteral("manuscript.txt"));
    {
        const std::u16string text = bench::Manuscript(kTextUnits);
        const QByteArray utf8 =
            QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        FILE* out = std::fopen(file.toLocal8Bit().constData(), "wb");
        if (out == nullptr || std::fwrite(utf8.data(), 1, static_cast<std::size_t>(utf8.size()),
                                          out) != static_cast<std::size_t>(utf8.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::fclose(out);
        std::printf("text: %zu UTF-16 units, %lld UTF-8 bytes\n", text.size(),
                    static_cast<long long>(utf8.size()));
        std::fflush(stdout);
    }

    const std::string program = VARNOKU_PROGRAM;
    // The settings of the build's program stay out of it: unit and maximum
    // are given, and the maximum is below the text, so the status is 1.
    const std::string count = Quoted(QString::fromStdString(program)) +
                              " --count --bytes --max 1 " + Quoted(file) + " >/dev/null";
    const std::string json = Quoted(QString::fromStdString(program)) +
                             " --count --json --bytes --max 1 " + Quoted(file) + " >/dev/null";
    const std::string iconv = "iconv -f UTF-8 -t CP932 " + Quoted(file) + " | wc -c >/dev/null";

    // Both must agree on the count before their times mean anything.
    const std::string report = Output(Quoted(QString::fromStdString(program)) +
                                      " --count --bytes --max 1 " + Quoted(file));
    const std::string bytes = Output("iconv -f UTF-8 -t CP932 " + Quoted(file) + " | wc -c");
    const long long iconvBytes = std::atoll(bytes.c_str());
    // The report's first line: the label, the figure (padded to 7) and the unit.
    const std::string firstLine = report.substr(0, report.find('\n'));
    const std::string figure = std::to_string(iconvBytes) + " バイト";
    const std::size_t at = firstLine.size() >= figure.size() ? firstLine.size() - figure.size() : 0;
    const bool same = iconvBytes > 0 && firstLine.compare(at, std::string::npos, figure) == 0 &&
                      (firstLine.compare(0, at, "現在の文字数：") == 0 || firstLine[at - 1] == ' ');
    if (!same) {
        std::fprintf(stderr, "the counts differ: iconv | wc -c gives %s and the report is\n%s",
                     bytes.c_str(), report.c_str());
        return 1;
    }
    std::printf("both count %lld bytes\n", iconvBytes);

    std::vector<double> countWall, countCpu, jsonWall, jsonCpu, iconvWall, iconvCpu;
    for (int run = 0; run < runs; ++run) {
        int status = 0;
        Times t = Time(count, status);
        if (status != 1) {
            std::fprintf(stderr, "varnoku --count ended with %d, not 1\n", status);
            return 1;
        }
        countWall.push_back(t.wallMs);
        countCpu.push_back(t.cpuMs);
        t = Time(iconv, status);
        iconvWall.push_back(t.wallMs);
        iconvCpu.push_back(t.cpuMs);
        t = Time(json, status);
        jsonWall.push_back(t.wallMs);
        jsonCpu.push_back(t.cpuMs);
    }
    std::printf("median of %d runs        wall ms   processor ms\n", runs);
    std::printf("varnoku --count --bytes  %8.1f  %8.1f\n", Median(countWall), Median(countCpu));
    std::printf("varnoku --count --json   %8.1f  %8.1f\n", Median(jsonWall), Median(jsonCpu));
    std::printf("iconv | wc -c            %8.1f  %8.1f\n", Median(iconvWall), Median(iconvCpu));
    std::printf("--count --bytes vs iconv | wc -c: %.2fx (processor time), %.2fx (wall)\n",
                Median(countCpu) / Median(iconvCpu), Median(countWall) / Median(iconvWall));
    std::printf("--count --json vs iconv | wc -c: %.2fx (processor time), %.2fx (wall)\n",
                Median(jsonCpu) / Median(iconvCpu), Median(jsonWall) / Median(iconvWall));
    return 0;
}
