// Real X events sent to real programs: the program (varnoku) and a plain Qt 6
// program with one QPlainTextEdit of the same size and font (plain_editor),
// each started afresh in turns, round after round. Each gets a long Japanese
// text pasted from another program (clipboard_owner), then XTest events go
// to it through the X server, and the processor time the process takes per
// event is read from /proc/PID/schedstat: a batch of events is sent, the
// process is waited for until it is idle (an X round trip, then no more
// processor time for a while) and the time is divided by the batch. Medians
// over the rounds; each line printed with its ratio to the plain program.
// The start-up (process start to both windows mapped) is measured against
// plain_editor --two-windows.
//
//   bench_x11_events [--size 10000000] [--rounds 5] [--csv file] [--program path]
//                    [--only start]
//
// --program runs another build of the program in its place (to compare
// builds, each against the plain program in its own run). --only start
// measures the start-up alone: the program against plain_editor
// --two-windows, no text, no other events.
//
// Needs a display with a window manager (scripts/bench gives it one).

#include "manuscript.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// --- The process --------------------------------------------------------------

// Processor time the process has had, in nanoseconds.
std::uint64_t CpuNs(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return file.readAll().split(' ').value(0).toULongLong();
}

// Whether any thread of the process is running or waiting to run.
bool IsRunning(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray stat = file.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 && stat.at(close + 2) == 'R';
}

// --- The display --------------------------------------------------------------

class X {
public:
    X() : display_(XOpenDisplay(nullptr)) {
        // A window may go while the tree is walked; Xlib's own handler would
        // end the program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~X() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    X(const X&) = delete;
    X& operator=(const X&) = delete;

    bool Open() const {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        return display_ != nullptr &&
               XTestQueryExtension(display_, &event, &error, &major, &minor) != 0;
    }

    struct Window {
        ::Window id = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // The viewable top-level windows of the process, largest first.
    std::vector<Window> WindowsOf(qint64 pid) {
        std::vector<Window> found;
        Collect(DefaultRootWindow(display_), pid, found);
        std::sort(found.begin(), found.end(), [](const Window& a, const Window& b) {
            return a.width * a.height > b.width * b.height;
        });
        return found;
    }

    void Sync() { XSync(display_, False); }

    void Key(KeySym symbol, bool control = false, bool shift = false) {
        const KeyCode ctrl = XKeysymToKeycode(display_, XK_Control_L);
        const KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
        const KeyCode key = XKeysymToKeycode(display_, symbol);
        if (control) {
            XTestFakeKeyEvent(display_, ctrl, True, CurrentTime);
        }
        if (shift) {
            XTestFakeKeyEvent(display_, shiftKey, True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        if (shift) {
            XTestFakeKeyEvent(display_, shiftKey, False, CurrentTime);
        }
        if (control) {
            XTestFakeKeyEvent(display_, ctrl, False, CurrentTime);
        }
        XFlush(display_);
    }

    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XFlush(display_);
    }

    void Click(unsigned button) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XFlush(display_);
    }

    void Focus(::Window window) {
        XRaiseWindow(display_, window);
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }

private:
    void Collect(::Window window, qint64 pid, std::vector<Window>& found) {
        static const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr) {
            const bool ours = count == 1 && format == 32 &&
                              static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            XWindowAttributes attributes;
            if (ours && XGetWindowAttributes(display_, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                int x = 0;
                int y = 0;
                ::Window child = 0;
                XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y,
                                      &child);
                found.push_back({window, x, y, attributes.width, attributes.height});
            }
            return;
        }
        if (data != nullptr) {
            XFree(data);
        }
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(display_, window, &root, &parent, &children, &n) == 0) {
            return;
        }
        for (unsigned int i = 0; i < n; ++i) {
            Collect(children[i], pid, found);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }

    Display* display_;
};

// --- The subjects ---------------------------------------------------------------

struct Paths {
    QString varnoku = QStringLiteral(VARNOKU_PROGRAM);
    QString plain = QStringLiteral(VARNOKU_PLAIN_EDITOR);
    QString owner = QStringLiteral(VARNOKU_CLIPBOARD_OWNER);
};

enum class Kind { Ours, Plain, PlainTwoWindows };

struct Subject {
    std::string name;
    Kind kind;
    bool bytes = false;
};

class Running {
public:
    Running(X& x, const Paths& paths, const Subject& subject, const QString& config,
            const QString& textFile)
        : x_(x) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_IM_MODULE"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("VARNOKU_PLAIN_TEXT"), textFile);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList arguments;
        if (subject.kind == Kind::PlainTwoWindows) {
            arguments << QStringLiteral("--two-windows");
        }
        const int wanted = subject.kind == Kind::Plain ? 1 : 2;
        process_.start(subject.kind == Kind::Ours ? paths.varnoku : paths.plain, arguments);
        if (!process_.waitForStarted()) {
            return;
        }
        pid_ = process_.processId();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<X::Window> windows = x_.WindowsOf(pid_);
            if (static_cast<int>(windows.size()) >= wanted) {
                startNs_ = CpuNs(pid_);
                main_ = windows.front();
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
    }
    ~Running() {
        process_.kill();
        process_.waitForFinished();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    bool Up() const { return startNs_ != 0; }
    std::uint64_t StartNs() const { return startNs_; }

    // Waits until the process has handled all it was sent.
    void WaitIdle() {
        x_.Sync();
        std::uint64_t last = CpuNs(pid_);
        int quiet = 0;
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (quiet < 4 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(15ms);
            const std::uint64_t now = CpuNs(pid_);
            quiet = now == last && !IsRunning(pid_) ? quiet + 1 : 0;
            last = now;
        }
    }

    // Processor time per event, in milliseconds, of `count` events `send`
    // sends one by one, `pace` apart.
    double PerEvent(int count, std::chrono::microseconds pace,
                    const std::function<void(int)>& send) {
        WaitIdle();
        const std::uint64_t before = CpuNs(pid_);
        for (int i = 0; i < count; ++i) {
            send(i);
            std::this_thread::sleep_for(pace);
        }
        WaitIdle();
        return static_cast<double>(CpuNs(pid_) - before) / 1e6 / count;
    }

    int CenterX() const { return main_.x + main_.width / 2; }
    int CenterY() const { return main_.y + main_.height / 2; }
    void Focus() {
        x_.Focus(main_.id);
        x_.MoveTo(CenterX(), CenterY());
        x_.Click(1);
        WaitIdle();
    }

private:
    X& x_;
    QProcess process_;
    qint64 pid_ = 0;
    std::uint64_t startNs_ = 0;
    X::Window main_;
};

// Another program holding the text on the clipboard.
class Owner {
public:
    Owner(const Paths& paths, const QString& textFile) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(paths.owner, {QStringLiteral("--file"), textFile});
        up_ = process_.waitForStarted() && process_.waitForReadyRead(60000) &&
              process_.readAll().startsWith("ready");
    }
    ~Owner() {
        process_.kill();
        process_.waitForFinished();
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    bool Up() const { return up_; }

private:
    QProcess process_;
    bool up_ = false;
};

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    std::size_t size = 10'000'000;
    int rounds = 5;
    QString csvPath;
    bool startOnly = false;
    Paths paths;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size") {
            size = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--csv") {
            csvPath = QString::fromLocal8Bit(argv[i + 1]);
        } else if (option == "--program") {
            paths.varnoku = QString::fromLocal8Bit(argv[i + 1]);
        } else if (option == "--only") {
            startOnly = std::string(argv[i + 1]) == "start";
        }
    }

    X x;
    if (!x.Open()) {
        std::fputs("bench_x11_events: no display with the XTest extension\n", stderr);
        return 1;
    }
    QTemporaryDir dir;
    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    {
        const std::u16string text = bench::Manuscript(size);
        QFile file(textFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QString::fromStdU16String(text).toUtf8()) < 0) {
            std::fputs("bench_x11_events: cannot write the text\n", stderr);
            return 1;
        }
    }
    // A settings folder for each unit; the maximum is the default, 256, so
    // nearly all of the text is past it.
    auto config = [&dir](bool bytes) {
        const QString folder =
            dir.filePath(bytes ? QStringLiteral("bytes") : QStringLiteral("chars"));
        QDir().mkpath(folder + QStringLiteral("/varnoku"));
        QFile ini(folder + QStringLiteral("/varnoku/varnoku.ini"));
        if (ini.open(QIODevice::WriteOnly)) {
            ini.write(bytes ? "[Moji]\r\nMax=256\r\nByte=1\r\n"
                            : "[Moji]\r\nMax=256\r\nByte=0\r\n");
        }
        return folder;
    };
    const QString chars = config(false);
    const QString bytes = config(true);

    const std::vector<Subject> subjects{{"plain", Kind::Plain, false},
                                        {"ours", Kind::Ours, false},
                                        {"ours", Kind::Ours, true},
                                        {"plain two windows", Kind::PlainTwoWindows, false}};
    // event -> subject/unit -> per round
    std::map<std::string, std::map<std::string, std::vector<double>>> figures;
    auto keyOf = [](const Subject& subject) {
        return subject.kind == Kind::Ours
                   ? subject.name + (subject.bytes ? " bytes" : " characters")
                   : subject.name;
    };

    for (int round = 0; round < rounds; ++round) {
        for (const Subject& subject : subjects) {
            const std::string key = keyOf(subject);
            auto record = [&](const char* event, double ms) {
                figures[event][key].push_back(ms);
                std::printf("round %d  %-22s %-28s %10.3f ms\n", round + 1, key.c_str(), event, ms);
                std::fflush(stdout);
            };
            Running running(x, paths, subject, subject.bytes ? bytes : chars, textFile);
            if (!running.Up()) {
                std::fprintf(stderr, "bench_x11_events: %s did not show its windows\n",
                             key.c_str());
                return 1;
            }
            record("start to windows mapped", static_cast<double>(running.StartNs()) / 1e6);
            if (subject.kind == Kind::PlainTwoWindows || startOnly) {
                continue;
            }
            running.Focus();
            const bool ours = subject.kind == Kind::Ours;
            {
                const Owner owner(paths, textFile);
                if (!owner.Up()) {
                    std::fputs("bench_x11_events: the clipboard owner did not start\n", stderr);
                    return 1;
                }
                record("paste from another program",
                       running.PerEvent(1, 0ms, [&](int) { x.Key(XK_v, true); }));
            }
            if (!ours) {
                running.PerEvent(1, 0ms, [&](int) {
                    x.Key(XK_a, true);
                    x.Key(XK_Delete);
                    x.Key(XK_F11);
                });
                record("insertion of a held text",
                       running.PerEvent(1, 0ms, [&](int) { x.Key(XK_F12); }));
            }
            running.PerEvent(1, 0ms, [&](int) { x.Key(XK_Home, true); });
            const int cx = running.CenterX();
            const int cy = running.CenterY();
            record("idle mouse move", running.PerEvent(200, 4ms, [&](int i) {
                x.MoveTo(cx + (i % 2 == 0 ? 7 : -7), cy + (i % 3));
            }));
            record("typed character", running.PerEvent(30, 20ms, [&](int) { x.Key(XK_a); }));
            record("wheel scroll step", running.PerEvent(30, 25ms, [&](int) { x.Click(5); }));
            {
                std::vector<double> selects;
                for (int i = 0; i < 3; ++i) {
                    selects.push_back(running.PerEvent(1, 0ms, [&](int) { x.Key(XK_a, true); }));
                    running.PerEvent(1, 0ms, [&](int) { x.Key(XK_Home, true); });
                }
                record("select all (Ctrl+A)", Median(selects));
            }
            // Copy All and Cut All: the program's own commands; the plain
            // program selects all and copies or cuts.
            record("Copy All", running.PerEvent(1, 0ms, [&](int) {
                if (ours) {
                    x.Key(XK_e, true);
                } else {
                    x.Key(XK_a, true);
                    x.Key(XK_c, true);
                }
            }));
            record("Cut All", running.PerEvent(1, 0ms, [&](int) {
                if (ours) {
                    x.Key(XK_w, true);
                } else {
                    x.Key(XK_a, true);
                    x.Key(XK_x, true);
                }
            }));
            record("undo of Cut All", running.PerEvent(1, 0ms, [&](int) { x.Key(XK_z, true); }));
            record("redo of Cut All",
                   running.PerEvent(1, 0ms, [&](int) { x.Key(XK_z, true, true); }));
        }
    }

    // The table: medians, each with its ratio to the plain program.
    std::FILE* csv =
        csvPath.isEmpty() ? nullptr : std::fopen(csvPath.toLocal8Bit().constData(), "w");
    if (csv != nullptr) {
        std::fputs("event,subject,median_ms,plain_ms,ratio\n", csv);
    }
    std::printf("\n%zu units, medians of %d rounds, processor time of each process per event\n",
                size, rounds);
    std::printf("%-28s %-22s %12s %12s %8s\n", "event", "subject", "median", "plain", "ratio");
    for (const auto& [event, bySubject] : figures) {
        double plain = 0;
        if (event == "start to windows mapped") {
            plain =
                Median(bySubject.count("plain two windows") != 0 ? bySubject.at("plain two windows")
                                                                 : std::vector<double>{});
        } else if (bySubject.count("plain") != 0) {
            plain = Median(bySubject.at("plain"));
        }
        // The paste also against the plain program's insertion of the same
        // text, already in memory.
        double held = 0;
        if (event == "paste from another program" &&
            figures.count("insertion of a held text") != 0) {
            held = Median(figures.at("insertion of a held text").at("plain"));
        }
        for (const auto& [subject, values] : bySubject) {
            const double median = Median(values);
            const double ratio = plain > 0 ? median / plain : 0;
            std::printf("%-28s %-22s %9.3f ms %9.3f ms %7.2fx", event.c_str(), subject.c_str(),
                        median, plain, ratio);
            if (held > 0) {
                std::printf("  (%.2fx the insertion of a held text)", median / held);
            }
            std::printf("\n");
            if (csv != nullptr) {
                std::fprintf(csv, "%s,%s,%.4f,%.4f,%.3f\n", event.c_str(), subject.c_str(), median,
                             plain, ratio);
            }
        }
    }
    if (csv != nullptr) {
        std::fclose(csv);
    }
    return 0;
}
