// Leaks a block from this program's own code, on purpose, so that a test can
// see LeakSanitizer report it while the suppressions of scripts/lsan.supp are
// in force. They name system libraries only; a pattern broad enough to take
// in Qt would hide a leak of ours made in code Qt calls back (a timer, a
// paint event), which is where most of the program's code runs.
//
//   leak_on_purpose direct|event-loop|paint-event SIZE

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[gnu::noinline]] void leakFromOurCode(std::size_t size) {
    char* block = new char[size];
    std::memset(block, 0x5a, size);
    // Keeps the compiler from leaving out an allocation nobody reads, without
    // storing the address anywhere LeakSanitizer would find it.
    asm volatile("" : : "r"(block) : "memory");
}

// Leaks when it is first painted, then ends the program.
class LeakingWidget : public QWidget {
public:
    explicit LeakingWidget(std::size_t size) : size_(size) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (size_ != 0) {
            leakFromOurCode(size_);
            size_ = 0;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }

private:
    std::size_t size_;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: leak_on_purpose direct|event-loop|paint-event SIZE\n", stderr);
        return 2;
    }
    const std::string_view where = argv[1];
    const auto size = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    if (where == "direct") {
        leakFromOurCode(size);
        return 0;
    }
    QApplication app(argc, argv);
    if (where == "event-loop") {
        QTimer::singleShot(0, &app, [size] {
            leakFromOurCode(size);
            QCoreApplication::quit();
        });
        return QApplication::exec();
    }
    if (where == "paint-event") {
        LeakingWidget widget(size);
        widget.resize(100, 100);
        widget.show();
        return QApplication::exec();
    }
    std::fprintf(stderr, "leak_on_purpose: no such case: %s\n", argv[1]);
    return 2;
}
