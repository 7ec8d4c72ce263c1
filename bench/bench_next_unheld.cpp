// F8 with nothing to find: the text box looks for the next character code
// page 932 cannot hold in a manuscript that holds none, at 1 M and 10 M
// UTF-16 units, on the offscreen platform. Prints the median time of each and
// ends with their ratio, e.g.
//   F8 with nothing to find at 10000000 vs 1000000 units: 1.1x
// The search costs the lines it reads, not the text between them.

#include "manuscript.h"
#include "platform/forms/textbox.h"
#include "platform/qtext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The median time of a search, in microseconds.
double MedianSearch(std::size_t units) {
    forms::TextBox box(nullptr);
    box.resize(800, 600);
    box.SetText(platform::ToQString(bench::Manuscript(units)));
    box.SetMarks(std::nullopt, count::Unit::Bytes);
    box.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (box.SelectNextUnheld()) {
            std::printf("  the manuscript holds a character code page 932 cannot hold\n");
        }
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double small = MedianSearch(1'000'000);
    const double large = MedianSearch(10'000'000);
    std::printf("F8 with nothing to find at 1000000 units: %.1f us\n", small);
    std::printf("F8 with nothing to find at 10000000 units: %.1f us\n", large);
    std::printf("F8 with nothing to find at 10000000 vs 1000000 units: %.1fx\n", large / small);
    return 0;
}
