// How much memory reading a long clipboard text takes: reads the clipboard
// once through forms::Clipboard::GetText and prints the peak resident size
// above the program's own before the read, next to the text's UTF-16 size.
//
//   clipboard_owner --file big.txt &   # from tests/support, waits for "ready"
//   clipboard_memory
//
// Linux only (reads /proc/self/status); needs a display.

#include "platform/forms/clipboard.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {

// VmHWM: the peak resident set size so far, in KiB.
long PeakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    forms::Clipboard::Generation(); // everything but the read itself set up
    QCoreApplication::processEvents();
    const long before = PeakResidentKiB();
    const QString text = forms::Clipboard::GetText();
    const long after = PeakResidentKiB();
    const double utf16Mib = static_cast<double>(text.size()) * 2 / (1024.0 * 1024.0);
    const double peakMib = static_cast<double>(after - before) / 1024.0;
    std::printf("text: %lld UTF-16 units (%.1f MiB)\n", static_cast<long long>(text.size()),
                utf16Mib);
    std::printf("peak resident size above the program's own: %.1f MiB (%.2fx the text)\n", peakMib,
                utf16Mib > 0 ? peakMib / utf16Mib : 0.0);
    return 0;
}
