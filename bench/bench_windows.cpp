// End-to-end timings on the real windows: each event goes in where the window
// system hands it to Qt and is timed until the program has handled it and
// repainted. Three subjects in one run:
//   ours      the program's two windows;
//   floor     Qt alone: a plain QPlainTextEdit with the same settings, no
//             counting at all;
//   baseline  the literal approach: at every change, key release and mouse
//             movement, the whole plain text with LF turned into CR LF, the
//             selected text and the system clipboard's text are fetched and
//             counted afresh, converting with iconv in byte mode.
// Events: an idle mouse movement over the text, a typed character, select
// all (Ctrl+A), Cut All (Ctrl+W; Qt alone: select all and cut) and a paste of
// a text as long as the text itself into the empty box (Ctrl+V; Qt alone: the
// same insertion of that text, already in memory, with nothing counted).
// Medians over repeated events.
//
//   bench_windows [--sizes 10000,100000] [--budget 0.3] [--csv file]
//                 [--subjects floor,ours,baseline]
//   bench_windows --memory ours|floor|baseline [--size 10000000]
//
// Under X11 another program (clipboard_owner) owns the clipboard; on the
// offscreen platform the clipboard lives in this process.

#include "count/report.h"
#include "manuscript.h"
#include "platform/forms/checkbox.h"
#include "platform/forms/clipboard.h"
#include "platform/forms/label.h"
#include "platform/forms/singlelinetextbox.h"
#include "platform/forms/textbox.h"
#include "platform/forms/twips.h"
#include "platform/program.h"
#include "platform/qtext.h"
#include "ui/fonts.h"
#include "ui/frmMain.h"
#include "ui/frmStatus.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iconv.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// --- The clipboard's owner ---------------------------------------------------

// Puts `text` on the clipboard: held by another program under X11, by this
// one on the offscreen platform. Waits until Qt has heard of the change.
class ClipboardText {
public:
    void Hold(const QString& text) {
        if (held_ && *held_ == text) {
            return;
        }
        Release();
        bool changed = false;
        QMetaObject::Connection watch = QObject::connect(
            QGuiApplication::clipboard(), &QClipboard::dataChanged, [&changed] { changed = true; });
        if (OnX11()) {
            QFile file(dir_.filePath(QStringLiteral("clipboard.txt")));
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
                qFatal("cannot write the clipboard text");
            }
            file.close();
            process_ = std::make_unique<QProcess>();
            process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_->start(QStringLiteral(VARNOKU_CLIPBOARD_OWNER),
                            {QStringLiteral("--file"), file.fileName()});
            if (!process_->waitForStarted() || !process_->waitForReadyRead(120000) ||
                !process_->readAll().startsWith("ready")) {
                qFatal("clipboard_owner did not start");
            }
        } else {
            QGuiApplication::clipboard()->setText(text);
        }
        QElapsedTimer waited;
        waited.start();
        while (!changed && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        QObject::disconnect(watch);
        held_ = text;
    }
    // Forget the text: something else has put its own on the clipboard.
    void Forget() { held_.reset(); }
    void Release() {
        if (process_) {
            process_->kill();
            process_->waitForFinished();
            process_.reset();
        }
    }
    ~ClipboardText() { Release(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    std::optional<QString> held_;
};

// --- The subjects ---------------------------------------------------------------

// The text box settings the program uses, for the other two subjects.
void ConfigureLikeTxtInput(QPlainTextEdit* edit) {
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setMouseTracking(true);
    edit->viewport()->setMouseTracking(true);
    edit->setFont(ui::GothicFont(11.25));
}

class Subject {
public:
    virtual ~Subject() = default;
    virtual const char* Name() const = 0;
    // The window that gets the events, shown and active.
    virtual QWidget* Window() = 0;
    virtual QPlainTextEdit* Edit() = 0;
    virtual void SetText(const QString& text) = 0;
    // Switches the counting unit and recounts (nothing for Qt alone).
    virtual void SetUnit(bool bytes) = 0;
    virtual void CutAll() {
        QTest::keyClick(Window()->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    }
    virtual void Paste(const QString&) {
        QTest::keyClick(Window()->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    }
    // The report is what a recount from scratch gives (always for Qt alone).
    virtual bool ReportIsRight() { return true; }
};

class Ours : public Subject {
public:
    Ours() : path_(dir_.path()), main_(std::make_unique<frmMain>()) { main_->Show(); }
    const char* Name() const override { return "ours"; }
    QWidget* Window() override { return main_.get(); }
    QPlainTextEdit* Edit() override { return main_->txtInput; }
    void SetText(const QString& text) override { main_->txtInput->SetText(text); }
    void SetUnit(bool bytes) override {
        main_->Status().chkByte->SetValue(bytes ? 1 : 0);
        main_->pStatus();
    }
    bool ReportIsRight() override {
        main_->pStatus();
        frmStatus& status = main_->Status();
        const QString maxText = status.txtMax->Text();
        const QString text = main_->txtInput->Text();
        const QString selection = main_->txtInput->SelText();
        const QString clipboard = forms::Clipboard::GetText();
        const count::RecountResult expected = count::Recount(
            {platform::View(maxText), status.chkByte->Value(), count::Measure(platform::View(text)),
             count::Measure(platform::View(selection)), count::Measure(platform::View(clipboard))});
        return status.lblStatus->Caption() == platform::ToQString(expected.caption);
    }

private:
    QTemporaryDir dir_;
    platform::ScopedProgramPathOverride path_;
    std::unique_ptr<frmMain> main_;
};

class PastingEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // The insertion the program's paste makes, with nothing counted: the
    // text goes in at the cursor, which then stands after it.
    void InsertText(const QString& text) {
        QTextCursor cursor = textCursor();
        cursor.insertText(text);
        setTextCursor(cursor);
    }
    // Qt's own paste of `text`, as if it came from the clipboard.
    void PasteText(const QString& text) {
        QMimeData mime;
        mime.setText(text);
        insertFromMimeData(&mime);
    }
};

class Floor : public Subject {
public:
    // A companion is shown without taking the focus, out of the way of the
    // program's windows.
    explicit Floor(bool companion = false) : edit_(new PastingEdit(&window_)) {
        ConfigureLikeTxtInput(edit_);
        window_.resize(forms::TwipsToPixelsX(&window_, 8565),
                       forms::TwipsToPixelsY(&window_, 6885));
        edit_->setGeometry(window_.rect());
        if (companion) {
            window_.setAttribute(Qt::WA_ShowWithoutActivating);
            window_.move(900, 500);
        }
        window_.show();
    }
    const char* Name() const override { return "floor"; }
    QWidget* Window() override { return &window_; }
    QPlainTextEdit* Edit() override { return edit_; }
    void SetText(const QString& text) override { edit_->setPlainText(text); }
    void SetUnit(bool) override {}
    void CutAll() override {
        edit_->selectAll();
        edit_->cut();
    }
    void Paste(const QString& text) override { edit_->InsertText(text); }
    // QPlainTextEdit's own paste, for comparison.
    void QtPaste(const QString& text) { edit_->PasteText(text); }

private:
    QWidget window_;
    PastingEdit* edit_;
};

// Bytes in code page 932 by converting with iconv; a code point the code
// page lacks counts one byte, as '?'.
std::int64_t IconvBytes(const QString& text) {
    static iconv_t cd =
        iconv_open("CP932", std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE");
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.utf16()));
    std::size_t inLeft = static_cast<std::size_t>(text.size()) * 2;
    std::vector<char> out(inLeft + 16);
    std::int64_t bytes = 0;
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        bytes += static_cast<std::int64_t>(out.size() - outLeft);
        if (done == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // Not in the code page, or half a pair: one '?' for the unit.
            in += 2;
            inLeft -= 2;
            bytes += 1;
        }
    }
    return bytes;
}

class LiteralEdit : public QPlainTextEdit {
public:
    LiteralEdit(QWidget* parent, std::function<void()> recount)
        : QPlainTextEdit(parent), recount_(std::move(recount)) {}

protected:
    void keyReleaseEvent(QKeyEvent* event) override {
        QPlainTextEdit::keyReleaseEvent(event);
        recount_();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        QPlainTextEdit::mouseMoveEvent(event);
        recount_();
    }

private:
    std::function<void()> recount_;
};

class Baseline : public Subject {
public:
    Baseline()
        : edit_(new LiteralEdit(&window_, [this] { Recount(); })),
          status_(std::make_unique<frmStatus>([this] { Recount(); })) {
        ConfigureLikeTxtInput(edit_);
        window_.resize(forms::TwipsToPixelsX(&window_, 8565),
                       forms::TwipsToPixelsY(&window_, 6885));
        edit_->setGeometry(window_.rect());
        QObject::connect(edit_, &QPlainTextEdit::textChanged, [this] { Recount(); });
        auto* cutAll = new QAction(&window_);
        cutAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        window_.addAction(cutAll);
        QObject::connect(cutAll, &QAction::triggered, [this] {
            QGuiApplication::clipboard()->setText(Text());
            QTextCursor cursor(edit_->document());
            cursor.select(QTextCursor::Document);
            cursor.removeSelectedText();
        });
        status_->txtMax->SetText(QStringLiteral("256"));
        status_->Show();
        window_.show();
    }
    const char* Name() const override { return "baseline"; }
    QWidget* Window() override { return &window_; }
    QPlainTextEdit* Edit() override { return edit_; }
    void SetText(const QString& text) override { edit_->setPlainText(text); }
    void SetUnit(bool bytes) override {
        status_->chkByte->SetValue(bytes ? 1 : 0);
        Recount();
    }

private:
    QString Text() const {
        QString text = edit_->toPlainText();
        text.replace(u'\n', QStringLiteral("\r\n"));
        return text;
    }
    void Recount() {
        const QString maxText = status_->txtMax->Text();
        const bool bytes = status_->chkByte->Value() == 1;
        QString selection = edit_->textCursor().selectedText();
        selection.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        QString clipboard = QGuiApplication::clipboard()->text();
        clipboard.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        clipboard.replace(u'\n', QStringLiteral("\r\n"));
        const auto counts = [bytes](const QString& text) {
            return count::Counts{text.size(), bytes ? IconvBytes(text) : 0};
        };
        const count::RecountResult result =
            count::Recount({platform::View(maxText), bytes ? 1 : 0, counts(Text()),
                            counts(selection), counts(clipboard)});
        if (result.setsColor) {
            status_->lblStatus->SetForeColor(result.color);
        }
        status_->lblStatus->SetCaption(platform::ToQString(result.caption));
    }

    QWidget window_;
    LiteralEdit* edit_;
    std::unique_ptr<frmStatus> status_;
};

std::unique_ptr<Subject> MakeSubject(const QString& name) {
    if (name == QLatin1String("ours")) {
        return std::make_unique<Ours>();
    }
    if (name == QLatin1String("floor")) {
        return std::make_unique<Floor>();
    }
    return std::make_unique<Baseline>();
}

bool WaitUntilReady(Subject& subject) {
    QWidget* window = subject.Window();
    if (!QTest::qWaitForWindowExposed(window)) {
        return false;
    }
    window->activateWindow();
    window->raise();
    const bool active = QTest::qWaitForWindowActive(window);
    subject.Edit()->setFocus();
    QCoreApplication::processEvents();
    return active;
}

// --- Timing -------------------------------------------------------------------

enum class Event { MouseMove, TypedCharacter, SelectAll, CutAll, Paste };
constexpr std::array kEvents{Event::MouseMove, Event::TypedCharacter, Event::SelectAll,
                             Event::CutAll, Event::Paste};

const char* EventName(Event event) {
    switch (event) {
    case Event::MouseMove:
        return "mouse move";
    case Event::TypedCharacter:
        return "typed character";
    case Event::SelectAll:
        return "select all";
    case Event::CutAll:
        return "Cut All";
    case Event::Paste:
        return "Paste";
    }
    return "?";
}

struct Limits {
    double budgetSeconds = 0.3; // timed time per series, at least
    int minReps = 7;
    int maxReps = 400;
    QStringList events; // the events to time; all when empty
    bool Times(Event event) const {
        return events.isEmpty() || events.contains(QString::fromLatin1(EventName(event)));
    }
};

// Medians of the times an event took: on the clock, and in processor time of
// this process, which other programs on a busy machine do not inflate (the
// work of the X server and of the clipboard's owner is not in it).
struct Timing {
    double cpu = 0;  // microseconds
    double wall = 0; // microseconds
    int runs = 0;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double CpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// One run of an event: processor and clock time of `act` and of handling
// what it left behind, the repaint included.
template <class Act> std::pair<double, double> RunEvent(Act act) {
    QCoreApplication::processEvents();
    const double cpuStart = CpuMicroseconds();
    const auto start = Clock::now();
    act();
    QCoreApplication::processEvents();
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return {CpuMicroseconds() - cpuStart, wall};
}

// The times `act` takes, each run prepared by `before` and followed by
// `after`, both untimed; the first run is a warm-up.
template <class Before, class Act, class After>
Timing TimeEvent(const Limits& limits, Before before, Act act, After after) {
    std::vector<double> cpu;
    std::vector<double> wall;
    double total = 0;
    for (int run = 0;; ++run) {
        before();
        const auto [cpuUs, wallUs] = RunEvent(act);
        after();
        if (run == 0) {
            continue;
        }
        cpu.push_back(cpuUs);
        wall.push_back(wallUs);
        total += wallUs / 1e6;
        const int runs = static_cast<int>(wall.size());
        if (runs >= limits.maxReps || (runs >= limits.minReps && total >= limits.budgetSeconds)) {
            break;
        }
    }
    return {Median(cpu), Median(wall), static_cast<int>(wall.size())};
}

// Two events timed in turns, each run of the one followed by a run of the
// other, so that a busy machine weighs on both alike.
template <class BeforeA, class ActA, class BeforeB, class ActB>
std::pair<Timing, Timing> TimeInTurns(const Limits& limits, BeforeA beforeA, ActA actA,
                                      BeforeB beforeB, ActB actB) {
    std::vector<double> cpuA, wallA, cpuB, wallB;
    double total = 0;
    for (int run = 0;; ++run) {
        beforeA();
        const auto [cpuAUs, wallAUs] = RunEvent(actA);
        beforeB();
        const auto [cpuBUs, wallBUs] = RunEvent(actB);
        if (run == 0) {
            continue;
        }
        cpuA.push_back(cpuAUs);
        wallA.push_back(wallAUs);
        cpuB.push_back(cpuBUs);
        wallB.push_back(wallBUs);
        total += (wallAUs + wallBUs) / 1e6;
        const int runs = static_cast<int>(wallA.size());
        if (runs >= limits.maxReps || (runs >= limits.minReps && total >= limits.budgetSeconds)) {
            break;
        }
    }
    const int runs = static_cast<int>(wallA.size());
    return {Timing{Median(cpuA), Median(wallA), runs}, Timing{Median(cpuB), Median(wallB), runs}};
}

void PlaceCaret(QPlainTextEdit* edit, int position) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
}

struct Result {
    QString subject;
    QString unit; // "characters", "bytes"; Qt alone counts neither: "-"
    int size;
    Event event;
    Timing timing;
    // The paste only: Qt alone's processor time, timed in turns with ours.
    double floorInTurns = -1;
};

// Runs every event on one subject holding a text of `size` units.
void MeasureSubject(Subject& subject, const QString& text, ClipboardText& clipboard,
                    const QString& smallClipboard, const Limits& baseLimits,
                    std::vector<Result>& results) {
    QPlainTextEdit* edit = subject.Edit();
    QWindow* window = subject.Window()->windowHandle();
    const bool countsUnits = std::strcmp(subject.Name(), "floor") != 0;
    const std::vector<bool> units =
        countsUnits ? std::vector<bool>{false, true} : std::vector<bool>{false};
    const int size = static_cast<int>(text.size());
    // The literal approach takes seconds per event at large sizes: fewer
    // runs for it there, still at least three.
    Limits limits = baseLimits;
    if (size >= 1'000'000 && std::strcmp(subject.Name(), "baseline") == 0) {
        limits.minReps = 3;
    }

    for (const bool bytes : units) {
        clipboard.Hold(smallClipboard);
        subject.SetText(text);
        subject.SetUnit(bytes);
        QCoreApplication::processEvents();
        const QString unit =
            countsUnits ? QString::fromLatin1(bytes ? "bytes" : "characters") : QStringLiteral("-");
        const auto record = [&](Event event, const Timing& timing) {
            results.push_back({QString::fromLatin1(subject.Name()), unit, size, event, timing});
            std::printf("  %-8s %-10s %9d  %-16s %11.1f us processor %11.1f us clock  (%d runs)\n",
                        subject.Name(), qPrintable(unit), size, EventName(event), timing.cpu,
                        timing.wall, timing.runs);
            std::fflush(stdout);
        };
        const auto none = [] {};

        // An idle mouse movement between two points over the text.
        const QPoint inside = edit->viewport()->mapTo(subject.Window(), QPoint(60, 60));
        if (limits.Times(Event::MouseMove)) {
            int step = 0;
            const auto move = [&] {
                step ^= 1;
                QTest::mouseMove(window, inside + QPoint(step * 7, step * 5));
            };
            record(Event::MouseMove, TimeEvent(limits, none, move, none));
        }

        // A character typed in the middle of the text; none may be lost.
        if (limits.Times(Event::TypedCharacter)) {
            PlaceCaret(edit, edit->document()->characterCount() / 2);
            const int before = edit->document()->characterCount();
            int typed = 0;
            const auto type = [&] {
                QTest::keyClick(window, 'x');
                ++typed;
            };
            const Timing timing = TimeEvent(limits, none, type, none);
            if (edit->document()->characterCount() != before + typed) {
                std::printf("  %s: %d characters typed, %d arrived\n", subject.Name(), typed,
                            edit->document()->characterCount() - before);
            }
            record(Event::TypedCharacter, timing);
        }

        const int middle = edit->document()->characterCount() / 2;
        if (limits.Times(Event::SelectAll)) {
            const auto selectAll = [&] { QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier); };
            const auto deselect = [&] { PlaceCaret(edit, middle); };
            record(Event::SelectAll, TimeEvent(limits, none, selectAll, deselect));
        }

        if (!subject.ReportIsRight()) {
            std::printf("  %s: the report is not what a recount gives\n", subject.Name());
        }

        // Cut All, undone after each run.
        if (limits.Times(Event::CutAll)) {
            const auto cutAll = [&] { subject.CutAll(); };
            const auto undo = [&] {
                edit->undo();
                PlaceCaret(edit, middle);
            };
            record(Event::CutAll, TimeEvent(limits, none, cutAll, undo));
            clipboard.Forget();
        }

        // A paste of a text as long as the text into the empty box. The
        // clipboard text was fetched once before, as the recount at the
        // mouse movement before the paste would have.
        if (limits.Times(Event::Paste)) {
            clipboard.Hold(text);
            QTest::mouseMove(window, inside);
            const auto clear = [&] { edit->clear(); };
            const auto paste = [&] { subject.Paste(text); };
            Timing timing;
            double floorInTurns = -1;
            if (std::strcmp(subject.Name(), "ours") == 0) {
                // The paste is compared with Qt alone within a few per cent:
                // both are timed in turns, in the same stretch of time.
                Floor companion(true);
                if (!QTest::qWaitForWindowExposed(companion.Window()) || !WaitUntilReady(subject)) {
                    std::printf("  the windows for the paste in turns did not show\n");
                }
                QPlainTextEdit* companionEdit = companion.Edit();
                // Per-run differences are a few times larger than what the
                // count adds: more runs than for the other events.
                Limits inTurns = limits;
                inTurns.minReps = std::max(limits.minReps, 11);
                inTurns.budgetSeconds = std::max(limits.budgetSeconds, 2.0);
                const auto [floor, ours] = TimeInTurns(
                    inTurns, [&] { companionEdit->clear(); }, [&] { companion.Paste(text); }, clear,
                    paste);
                timing = ours;
                floorInTurns = floor.cpu;
                std::printf("  %-8s %-10s %9d  %-16s %11.1f us processor, in turns with ours\n",
                            "floor", "-", size, EventName(Event::Paste), floor.cpu);
            } else {
                timing = TimeEvent(limits, clear, paste, none);
            }
            if (edit->document()->characterCount() - 1 != text.size()) {
                std::printf("  %s: the paste did not arrive whole\n", subject.Name());
            }
            if (!subject.ReportIsRight()) {
                std::printf("  %s: the report after the paste is not what a recount gives\n",
                            subject.Name());
            }
            record(Event::Paste, timing);
            results.back().floorInTurns = floorInTurns;
            if (auto* floor = dynamic_cast<Floor*>(&subject)) {
                const auto qtPaste = [&] { floor->QtPaste(text); };
                const Timing qt = TimeEvent(limits, clear, qtPaste, none);
                std::printf("  (QPlainTextEdit's own paste of the text: %.1f us processor, %.1f "
                            "us clock)\n",
                            qt.cpu, qt.wall);
            }
        }
    }
}

// --- Memory -------------------------------------------------------------------

// VmRSS or VmHWM of this process, in MB.
double StatusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                       .trimmed()
                       .split(' ')
                       .first()
                       .toDouble() /
                   1024.0;
        }
    }
    return -1;
}

void ResetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Bytes the allocator has handed out and not had back, in MB: what RSS
// would be without the freed memory glibc keeps for later.
double LiveHeapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

int RunMemory(const QString& name, int size) {
    ClipboardText clipboard;
    std::unique_ptr<Subject> subject = MakeSubject(name);
    if (!WaitUntilReady(*subject)) {
        std::printf("memory: the window did not become active\n");
    }
    QWindow* window = subject->Window()->windowHandle();
    QPlainTextEdit* edit = subject->Edit();
    const QPoint inside = edit->viewport()->mapTo(subject->Window(), QPoint(60, 60));
    {
        clipboard.Hold(platform::ToQString(bench::Manuscript(static_cast<std::size_t>(size))));
        // From here on the text is in this process only as the clipboard
        // holds it (offscreen), or not at all (X11: another program holds it).
        clipboard.Forget();
    }
    QCoreApplication::processEvents();
    const double empty = StatusMegabytes("VmRSS:");
    const double emptyHeap = LiveHeapMegabytes();
    ResetPeak();
    std::printf("memory %s, %d units (%s), above the empty program (%.1f MB):\n", qPrintable(name),
                size, qPrintable(QGuiApplication::platformName()), empty);
    const auto stage = [&](const char* what) {
        std::printf("  %-44s RSS %+7.1f MB  peak %+7.1f MB  live heap %+7.1f MB\n", what,
                    StatusMegabytes("VmRSS:") - empty, StatusMegabytes("VmHWM:") - empty,
                    LiveHeapMegabytes() - emptyHeap);
        std::fflush(stdout);
    };

    // Paste the text, then work on it: mouse, typing, selecting, the unit.
    QTest::mouseMove(window, inside);
    stage("mouse moved (the clipboard read)");
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    stage("pasted");
    for (int i = 0; i < 10; ++i) {
        QTest::mouseMove(window, inside + QPoint(i, i));
    }
    PlaceCaret(edit, edit->document()->characterCount() / 2);
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(window, 'x');
    }
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    for (int unit : {1, 0}) {
        subject->SetUnit(unit == 1);
        for (int i = 0; i < 10; ++i) {
            QTest::mouseMove(window, inside + QPoint(i, 0));
        }
    }
    PlaceCaret(edit, 0);
    QTest::mouseMove(window, inside);
    QCoreApplication::processEvents();
    stage("typed, selected all, switched units");
    const double steady = StatusMegabytes("VmRSS:") - empty;
    const double peak = StatusMegabytes("VmHWM:") - empty;

    // Cut All and paste back.
    const int whole = edit->document()->characterCount();
    ResetPeak();
    subject->CutAll();
    QTest::mouseMove(window, inside);
    stage("Cut All");
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    QTest::mouseMove(window, inside + QPoint(3, 3));
    QCoreApplication::processEvents();
    stage("pasted back");
    const double cutSteady = StatusMegabytes("VmRSS:") - empty;
    const double cutPeak = StatusMegabytes("VmHWM:") - empty;
    if (edit->document()->characterCount() != whole) {
        std::printf("  the text did not come back whole\n");
    }

    std::printf("memory-csv,%s,%s,%d,%.1f,%.1f,%.1f,%.1f,%.1f\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(name), size, empty, peak,
                steady, cutPeak, cutSteady);
    return 0;
}

// --- Reporting ----------------------------------------------------------------

void PrintSummary(const std::vector<Result>& results, bool wall) {
    std::map<std::tuple<QString, QString, int, int>, double> at;
    std::vector<int> sizes;
    for (const Result& r : results) {
        at[{r.subject, r.unit, r.size, static_cast<int>(r.event)}] =
            wall ? r.timing.wall : r.timing.cpu;
        if (std::find(sizes.begin(), sizes.end(), r.size) == sizes.end()) {
            sizes.push_back(r.size);
        }
    }
    std::printf("\n%s: median %s time per event; ours against Qt alone (floor) and the "
                "literal approach (baseline)\n",
                qPrintable(QGuiApplication::platformName()), wall ? "clock" : "processor");
    std::printf("%-16s %-10s %9s %12s %12s %12s %10s %12s\n", "event", "unit", "units", "ours us",
                "floor us", "baseline us", "ours/floor", "baseline/ours");
    for (const Event event : kEvents) {
        for (const char* unit : {"characters", "bytes"}) {
            for (const int size : sizes) {
                const auto find = [&](const char* subject, const QString& u) {
                    const auto it =
                        at.find({QString::fromLatin1(subject), u, size, static_cast<int>(event)});
                    return it == at.end() ? -1.0 : it->second;
                };
                const double ours = find("ours", QString::fromLatin1(unit));
                const double floor = find("floor", QStringLiteral("-"));
                const double baseline = find("baseline", QString::fromLatin1(unit));
                if (ours < 0) {
                    continue;
                }
                std::printf("%-16s %-10s %9d %12.1f %12.1f %12.1f %9.2fx %11.1fx\n",
                            EventName(event), unit, size, ours, floor, baseline,
                            floor > 0 ? ours / floor : 0.0, baseline > 0 ? baseline / ours : 0.0);
            }
        }
    }
}

void PrintPasteInTurns(const std::vector<Result>& results) {
    std::printf("\n%s: the paste, ours and Qt alone timed in turns (median processor time)\n",
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-10s %9s %12s %12s %10s\n", "unit", "units", "ours us", "floor us", "ours/floor");
    for (const Result& r : results) {
        if (r.floorInTurns > 0) {
            std::printf("%-10s %9d %12.1f %12.1f %9.2fx\n", qPrintable(r.unit), r.size,
                        r.timing.cpu, r.floorInTurns, r.timing.cpu / r.floorInTurns);
        }
    }
}

void WriteCsv(const QString& path, const std::vector<Result>& results) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    file.write("platform,subject,unit,size,event,processor_us,clock_us,runs,"
               "floor_in_turns_processor_us\n");
    for (const Result& r : results) {
        file.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9\n")
                       .arg(QGuiApplication::platformName(), r.subject, r.unit)
                       .arg(r.size)
                       .arg(QString::fromLatin1(EventName(r.event)))
                       .arg(r.timing.cpu, 0, 'f', 2)
                       .arg(r.timing.wall, 0, 'f', 2)
                       .arg(r.timing.runs)
                       .arg(r.floorInTurns, 0, 'f', 2)
                       .toUtf8());
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const auto option = [&args](const char* name, const QString& fallback) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };

    if (args.contains(QStringLiteral("--memory"))) {
        return RunMemory(option("--memory", QStringLiteral("ours")),
                         option("--size", QStringLiteral("10000000")).toInt());
    }

    std::vector<int> sizes;
    for (const QString& size :
         option("--sizes", QStringLiteral("10000,100000,1000000,10000000")).split(u',')) {
        sizes.push_back(size.toInt());
    }
    Limits limits;
    limits.budgetSeconds = option("--budget", QStringLiteral("0.3")).toDouble();
    const QString csv = option("--csv", QString());
    limits.events = option("--events", QString()).split(u',', Qt::SkipEmptyParts);
    const QStringList subjects =
        option("--subjects", QStringLiteral("floor,ours,baseline")).split(u',');

    std::printf("platform %s; clipboard %s\n", qPrintable(QGuiApplication::platformName()),
                OnX11() ? "owned by another program" : "in this process");
    std::fflush(stdout);
    ClipboardText clipboard;
    const QString smallClipboard = platform::ToQString(bench::Manuscript(300))
                                       .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::vector<Result> results;
    for (const int size : sizes) {
        const QString text = platform::ToQString(bench::Manuscript(static_cast<std::size_t>(size)))
                                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& name : subjects) {
            std::unique_ptr<Subject> subject = MakeSubject(name);
            if (!WaitUntilReady(*subject)) {
                std::printf("  %s: the window did not become active\n", qPrintable(name));
            }
            MeasureSubject(*subject, text, clipboard, smallClipboard, limits, results);
        }
    }
    clipboard.Release();
    PrintSummary(results, false);
    PrintSummary(results, true);
    PrintPasteInTurns(results);
    if (!csv.isEmpty()) {
        WriteCsv(csv, results);
    }
    return 0;
}
