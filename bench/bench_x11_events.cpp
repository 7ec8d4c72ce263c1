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
//   bench_x11_events --long-line 4000000,16000000 [--rounds 1] [--limit 120] [--csv file]
//
// --program runs another build of the program in its place (to compare
// builds, each against the plain program in its own run). --only start
// measures the start-up alone: the program against plain_editor
// --two-windows, no text, no other events.
//
// --long-line measures, instead of the events above, one long line: the same
// prose with every line break taken out, of each length given, pasted from
// another program into the empty box, then one typed character at its end.
// For each: the processor time and the wall time (from the event sent until
// the process stops taking processor time) of the paste and of the key, and
// the peak memory (VmHWM) and the memory held after the key (VmRSS) above
// what the process held before the paste, as multiples of the text's UTF-16
// size; each with its ratio to the plain program. A process still busy
// `--limit` seconds after the event (Qt may never stop working on a line of
// some million characters) is measured up to then, and said to be.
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

// A field of /proc/PID/status in bytes ("VmHWM", "VmRSS").
std::uint64_t StatusBytes(qint64 pid, const char* field) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toULongLong() * 1024;
        }
    }
    return 0;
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

    // Whether the keyboard focus is in `window` or a window within it.
    bool HasFocus(::Window window) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        while (focus != 0 && focus != PointerRoot && focus != DefaultRootWindow(display_)) {
            if (focus == window) {
                return true;
            }
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned int n = 0;
            if (XQueryTree(display_, focus, &root, &parent, &children, &n) == 0) {
                return false;
            }
            if (children != nullptr) {
                XFree(children);
            }
            focus = parent;
        }
        return false;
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
    bool Alive() const { return process_.state() == QProcess::Running; }
    std::uint64_t StartNs() const { return startNs_; }

    // Waits until the process has handled all it was sent, and so has
    // `other` (another process it may be waiting for, such as the owner of
    // the clipboard), for at most `limit`; returns when either last took
    // processor time.
    std::chrono::steady_clock::time_point WaitIdle(qint64 other = 0,
                                                   std::chrono::seconds limit = 300s) {
        x_.Sync();
        const auto cpu = [this, other] { return CpuNs(pid_) + (other != 0 ? CpuNs(other) : 0); };
        std::uint64_t last = cpu();
        auto busy = std::chrono::steady_clock::now();
        int quiet = 0;
        const auto deadline = busy + limit;
        while (quiet < 4 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(15ms);
            const std::uint64_t now = cpu();
            quiet = now == last && !IsRunning(pid_) && (other == 0 || !IsRunning(other)) ? quiet + 1
                                                                                         : 0;
            if (quiet == 0) {
                busy = std::chrono::steady_clock::now();
            }
            last = now;
        }
        timedOut_ = quiet < 4;
        return busy;
    }

    struct Timed {
        double cpuMs = 0;
        double wallMs = 0;
        bool idle = true; // false: still busy when `limit` ran out
    };
    // Processor and wall time of one event `send` sends, until the process
    // (and `other`) is idle or `limit` runs out.
    Timed Once(const std::function<void()>& send, qint64 other, std::chrono::seconds limit) {
        WaitIdle(0, limit);
        const std::uint64_t before = CpuNs(pid_);
        const auto start = std::chrono::steady_clock::now();
        send();
        const auto end = WaitIdle(other, limit);
        return {static_cast<double>(CpuNs(pid_) - before) / 1e6,
                std::chrono::duration<double, std::milli>(end - start).count(), !timedOut_};
    }

    qint64 Pid() const { return pid_; }

    // Processor time per event, in milliseconds, of `count` events `send`
    // sends one by one, `pace` apart, until the process and `other` (the
    // owner of a clipboard being read) are idle.
    double PerEvent(int count, std::chrono::microseconds pace, const std::function<void(int)>& send,
                    qint64 other = 0) {
        WaitIdle(other);
        const std::uint64_t before = CpuNs(pid_);
        for (int i = 0; i < count; ++i) {
            send(i);
            std::this_thread::sleep_for(pace);
        }
        WaitIdle(other);
        return static_cast<double>(CpuNs(pid_) - before) / 1e6 / count;
    }

    int CenterX() const { return main_.x + main_.width / 2; }
    int CenterY() const { return main_.y + main_.height / 2; }
    void Focus() {
        // The window manager may still be placing the window it has just
        // mapped: a key sent before it has the focus goes elsewhere, and a
        // click where it was lands beside it.
        WaitIdle();
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (const std::vector<X::Window> now = x_.WindowsOf(pid_); !now.empty()) {
                main_ = now.front();
            }
            x_.Focus(main_.id);
            if (x_.HasFocus(main_.id)) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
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
    bool timedOut_ = false;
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
    qint64 Pid() const { return process_.processId(); }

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

// The prose with every line break taken out: one line of `units` units.
std::u16string LongLine(std::size_t units) {
    std::u16string text = bench::Manuscript(units + units / 16 + 256);
    std::erase_if(text, [](char16_t unit) { return unit == u'\r' || unit == u'\n'; });
    text.resize(std::min(text.size(), units));
    return text;
}

bool WriteUtf8(const QString& path, const std::u16string& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QString::fromStdU16String(text).toUtf8()) >= 0;
}

// One long line of each length in `sizes`, pasted from another program into
// each subject in turns, then a typed character at its end.
int RunLongLine(X& x, const Paths& paths, const std::vector<std::size_t>& sizes, int rounds,
                std::chrono::seconds limit, const QTemporaryDir& dir, const QString& chars,
                const QString& bytes, std::FILE* csv) {
    const std::vector<Subject> subjects{
        {"plain", Kind::Plain, false}, {"ours", Kind::Ours, false}, {"ours", Kind::Ours, true}};
    const char* const measures[] = {"paste, processor",    "paste, wall",
                                    "next key, processor", "next key, wall",
                                    "peak memory / text",  "memory after / text"};
    if (csv != nullptr) {
        std::fputs("units,measure,subject,median,plain,ratio\n", csv);
    }
    for (const std::size_t size : sizes) {
        const QString textFile = dir.filePath(QStringLiteral("line-%1.txt").arg(size));
        if (!WriteUtf8(textFile, LongLine(size))) {
            std::fputs("bench_x11_events: cannot write the text\n", stderr);
            return 1;
        }
        // measure -> subject -> per round
        std::map<std::string, std::map<std::string, std::vector<double>>> figures;
        // subject -> what went wrong in some round
        std::map<std::string, std::string> notes;
        for (int round = 0; round < rounds; ++round) {
            for (const Subject& subject : subjects) {
                const std::string key =
                    subject.kind == Kind::Ours
                        ? subject.name + (subject.bytes ? " bytes" : " characters")
                        : subject.name;
                auto record = [&](const char* measure, double value, const char* unit) {
                    figures[measure][key].push_back(value);
                    std::printf("%zu units, round %d  %-16s %-22s %12.3f %s\n", size, round + 1,
                                key.c_str(), measure, value, unit);
                    std::fflush(stdout);
                };
                Running running(x, paths, subject, subject.bytes ? bytes : chars, textFile);
                if (!running.Up()) {
                    std::fprintf(stderr, "bench_x11_events: %s did not show its windows\n",
                                 key.c_str());
                    return 1;
                }
                running.Focus();
                const std::uint64_t before = StatusBytes(running.Pid(), "VmRSS");
                bool busy = false;
                {
                    const Owner owner(paths, textFile);
                    if (!owner.Up()) {
                        std::fputs("bench_x11_events: the clipboard owner did not start\n", stderr);
                        return 1;
                    }
                    const Running::Timed paste =
                        running.Once([&] { x.Key(XK_v, true); }, owner.Pid(), limit);
                    busy = busy || !paste.idle;
                    record(measures[0], paste.cpuMs, "ms");
                    record(measures[1], paste.wallMs, "ms");
                }
                const Running::Timed typed = running.Once([&] { x.Key(XK_a); }, 0, limit);
                busy = busy || !typed.idle;
                record(measures[2], typed.cpuMs, "ms");
                record(measures[3], typed.wallMs, "ms");
                const std::uint64_t peak = StatusBytes(running.Pid(), "VmHWM");
                const std::uint64_t after = StatusBytes(running.Pid(), "VmRSS");
                if (!running.Alive()) {
                    notes[key] = "  (the process ended)";
                    std::printf("%zu units, round %d  %-16s ended\n", size, round + 1, key.c_str());
                } else if (busy) {
                    notes[key] = "  (still busy after " + std::to_string(limit.count()) + " s)";
                    std::printf("%zu units, round %d  %-16s still busy after %lld s\n", size,
                                round + 1, key.c_str(), static_cast<long long>(limit.count()));
                }
                const auto perText = [size, before](std::uint64_t held) {
                    return static_cast<double>(held - std::min(held, before)) /
                           (2.0 * static_cast<double>(size));
                };
                record(measures[4], perText(peak), "x");
                record(measures[5], perText(after), "x");
            }
        }
        std::printf("\none line of %zu units, medians of %d rounds\n", size, rounds);
        std::printf("%-22s %-18s %12s %12s %8s\n", "measure", "subject", "median", "plain",
                    "ratio");
        for (const char* measure : measures) {
            const auto& bySubject = figures[measure];
            const double plain = Median(bySubject.count("plain") != 0 ? bySubject.at("plain")
                                                                      : std::vector<double>{});
            for (const auto& [subject, values] : bySubject) {
                const double median = Median(values);
                const double ratio = plain > 0 ? median / plain : 0;
                std::printf("%-22s %-18s %12.3f %12.3f %7.2fx%s\n", measure, subject.c_str(),
                            median, plain, ratio,
                            notes.count(subject) != 0 ? notes.at(subject).c_str() : "");
                if (csv != nullptr) {
                    std::fprintf(csv, "%zu,%s,%s,%.4f,%.4f,%.3f\n", size, measure, subject.c_str(),
                                 median, plain, ratio);
                }
            }
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    std::size_t size = 10'000'000;
    std::optional<int> rounds;
    std::vector<std::size_t> longLines;
    std::chrono::seconds limit = 120s;
    QString csvPath;
    bool startOnly = false;
    Paths paths;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size") {
            size = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--limit") {
            limit = std::chrono::seconds(std::max(1, std::atoi(argv[i + 1])));
        } else if (option == "--long-line") {
            for (const QByteArray& item : QByteArray(argv[i + 1]).split(',')) {
                longLines.push_back(item.toULongLong());
            }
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
    if (!longLines.empty()) {
        std::FILE* csv =
            csvPath.isEmpty() ? nullptr : std::fopen(csvPath.toLocal8Bit().constData(), "w");
        const int status =
            RunLongLine(x, paths, longLines, rounds.value_or(1), limit, dir, chars, bytes, csv);
        if (csv != nullptr) {
            std::fclose(csv);
        }
        return status;
    }
    const QString textFile = dir.filePath(QStringLiteral("text.txt"));
    if (!WriteUtf8(textFile, bench::Manuscript(size))) {
        std::fputs("bench_x11_events: cannot write the text\n", stderr);
        return 1;
    }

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

    for (int round = 0; round < rounds.value_or(5); ++round) {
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
                // While the owner converts the text, the program only waits
                // for it: idle then is not done, and the owner is killed
                // once this returns.
                record("paste from another program",
                       running.PerEvent(
                           1, 0ms, [&](int) { x.Key(XK_v, true); }, owner.Pid()));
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
                size, rounds.value_or(5));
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
