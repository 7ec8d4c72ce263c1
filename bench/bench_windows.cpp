// End-to-end timings on the real windows: each event goes in where the window
// system hands it to Qt and is timed until the program has handled it and
// repainted. Three subjects in one run, and a pair:
//   ours      the program's two windows;
//   floor     Qt alone: a plain QPlainTextEdit with the same settings, no
//             counting at all;
//   baseline  the literal approach: at every change, key release and mouse
//             movement, the whole plain text with LF turned into CR LF, the
//             selected text and the system clipboard's text are fetched and
//             counted afresh, converting with iconv in byte mode;
//   marked, unmarked
//             the program with the text box's marks on and off (no
//             background past the maximum, no wavy lines), timed in turns
//             run for run, to show what the marks cost (subject "unmarked");
//   ours, details
//             the program without and with the details window shown, timed
//             in turns, to show what the details window costs (subject
//             "details").
// Events: an idle mouse movement over the text, a typed character, select
// all (Ctrl+A), Cut All (Ctrl+W; Qt alone: select all and cut) and a paste of
// a text as long as the text itself into the empty box (Ctrl+V; Qt alone: the
// same insertion of that text, already in memory, with nothing counted).
// Medians over repeated events. The program's maximum is its default, 256,
// so nearly all of a long text is past it and marked. With --with-unheld one
// unit in 50 of the text is an é, which Shift-JIS cannot hold: every line on
// screen then has wavy lines in byte mode.
//
//   bench_windows [--sizes 10000,100000] [--budget 0.3] [--csv file]
//                 [--subjects floor,ours,unmarked,baseline,details] [--with-unheld]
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

// The text box settings the program uses, for the other two subjects. Mouse
// tracking stays off, as in a plain QPlainTextEdit as it comes: the literal
// approach, which counts at every mouse movement, turns it on itself.
void ConfigureLikeTxtInput(QPlainTextEdit* edit) {
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    explicit Ours(const char* name = "ours", bool marks = true, bool details = false)
        : path_(dir_.path()), main_(std::make_unique<frmMain>()), name_(name) {
        main_->txtInput->EnableMarks(marks);
        main_->Show();
        if (details) {
            main_->mnuViewDetails->trigger();
        }
    }
    const char* Name() const override { return name_; }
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
    const char* name_;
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
        edit_->setMouseTracking(true);
        edit_->viewport()->setMouseTracking(true);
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
    if (name == QLatin1String("marked")) {
        return std::make_unique<Ours>("marked", true);
    }
    if (name == QLatin1String("unmarked")) {
        return std::make_unique<Ours>("unmarked", false);
    }
    if (name == QLatin1String("details")) {
        return std::make_unique<Ours>("details", true, true);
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

// One subject's part in a timed event: `before` and `after` prepare and
// tidy up each run untimed; `act` is timed.
struct Steps {
    std::function<void()> before = [] {};
    std::function<void()> act;
    std::function<void()> after = [] {};
};

// The times each subject's `act` takes, the subjects taking turns run by run
// so that a busy machine weighs on all alike; the first two rounds are a
// warm-up.
std::vector<Timing> TimeInTurns(const Limits& limits, const std::vector<Steps>& subjects) {
    // Times by the place in the round each was taken at.
    const std::size_t places = subjects.size();
    std::vector<std::vector<std::vector<double>>> cpu(
        places, std::vector<std::vector<double>>(std::min<std::size_t>(places, 2)));
    auto wall = cpu;
    double total = 0;
    for (int run = 0;; ++run) {
        for (std::size_t turn = 0; turn < places; ++turn) {
            const std::size_t s = (static_cast<std::size_t>(run) + turn) % places;
            subjects[s].before();
            const auto [cpuUs, wallUs] = RunEvent(subjects[s].act);
            subjects[s].after();
            if (run > 1) {
                const std::size_t place = std::min<std::size_t>(turn, 1);
                cpu[s][place].push_back(cpuUs);
                wall[s][place].push_back(wallUs);
                total += wallUs / 1e6;
            }
        }
        const int runs = run - 1;
        if (runs >= limits.maxReps || (runs >= limits.minReps && total >= limits.budgetSeconds)) {
            break;
        }
    }
    // The first of a round may pay for what the last one left (a mouse
    // entering another window): each subject goes first in its turn, and its
    // time is the mean of its medians first and later.
    const auto median = [](const std::vector<std::vector<double>>& byPlace) {
        double sum = 0;
        int medians = 0;
        for (const std::vector<double>& times : byPlace) {
            if (!times.empty()) {
                sum += Median(times);
                ++medians;
            }
        }
        return medians > 0 ? sum / medians : 0.0;
    };
    std::vector<Timing> timings;
    for (std::size_t s = 0; s < places; ++s) {
        int runs = 0;
        for (const std::vector<double>& times : wall[s]) {
            runs += static_cast<int>(times.size());
        }
        timings.push_back({median(cpu[s]), median(wall[s]), runs});
    }
    return timings;
}

Timing TimeEvent(const Limits& limits, const Steps& steps) {
    return TimeInTurns(limits, {steps}).front();
}

void PlaceCaret(QPlainTextEdit* edit, int position) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
}

struct Result {
    QString text; // "manuscript", or "with unheld"
    QString subject;
    QString unit; // "characters", "bytes"; Qt alone counts neither: "-"
    int size;
    Event event;
    Timing timing;
    // The paste only: Qt alone's processor time, timed in turns with ours.
    double floorInTurns = -1;
};

// Makes a window the active one, untimed, where subjects take turns: the
// window's shortcuts (Cut All, Paste) work only there.
void Activate(QWidget* window) {
    if (!window->isActiveWindow()) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 2000)) {
            std::printf("  a window did not become active\n");
        }
    }
}

// Runs every event on a group of subjects holding a text of `size` units:
// one subject alone, or several (ours with and without the marks) taking
// turns run by run.
void MeasureGroup(const std::vector<Subject*>& group, const QString& textKind, const QString& text,
                  ClipboardText& clipboard, const QString& smallClipboard, const Limits& baseLimits,
                  std::vector<Result>& results) {
    Subject& first = *group.front();
    const bool countsUnits = std::strcmp(first.Name(), "floor") != 0;
    const std::vector<bool> units =
        countsUnits ? std::vector<bool>{false, true} : std::vector<bool>{false};
    const int size = static_cast<int>(text.size());
    // The literal approach takes seconds per event at large sizes: fewer
    // runs for it there, still at least three.
    Limits limits = baseLimits;
    if (size >= 1'000'000 && std::strcmp(first.Name(), "baseline") == 0) {
        limits.minReps = 3;
    }
    const bool inTurns = group.size() > 1;
    // Subjects taking turns get the same treatment: for an event that needs
    // no shortcut neither window is active (a window of no subject's is),
    // for one that does each is made active before its run. Activating a
    // window before every run would weigh on the lightest events.
    std::unique_ptr<QWidget> aside;
    if (inTurns) {
        aside = std::make_unique<QWidget>();
        aside->resize(100, 60);
        aside->move(1400, 900);
        aside->show();
        if (!QTest::qWaitForWindowExposed(aside.get())) {
            std::printf("  the window aside did not show\n");
        }
    }
    // Each subject's steps for one event, from what it does to a subject.
    const auto steps = [&](auto make, bool shortcut) {
        std::vector<Steps> all;
        for (Subject* subject : group) {
            Steps step = make(*subject);
            if (inTurns) {
                QWidget* window = shortcut ? subject->Window() : aside.get();
                step.before = [window, before = step.before] {
                    Activate(window);
                    before();
                };
            }
            all.push_back(std::move(step));
        }
        return all;
    };
    const auto lightSteps = [&](auto make) { return steps(make, false); };
    const auto shortcutSteps = [&](auto make) { return steps(make, true); };

    for (const bool bytes : units) {
        clipboard.Hold(smallClipboard);
        for (Subject* subject : group) {
            subject->SetText(text);
            subject->SetUnit(bytes);
        }
        QCoreApplication::processEvents();
        const QString unit =
            countsUnits ? QString::fromLatin1(bytes ? "bytes" : "characters") : QStringLiteral("-");
        const auto record = [&](Event event, const std::vector<Timing>& timings) {
            for (std::size_t s = 0; s < group.size(); ++s) {
                const Timing& timing = timings[s];
                results.push_back(
                    {textKind, QString::fromLatin1(group[s]->Name()), unit, size, event, timing});
                std::printf("  %-8s %-10s %9d  %-16s %11.1f us processor %11.1f us clock  (%d "
                            "runs)\n",
                            group[s]->Name(), qPrintable(unit), size, EventName(event), timing.cpu,
                            timing.wall, timing.runs);
            }
            std::fflush(stdout);
        };
        const auto inside = [](Subject& subject) {
            return subject.Edit()->viewport()->mapTo(subject.Window(), QPoint(60, 60));
        };
        const auto window = [](Subject& subject) { return subject.Window()->windowHandle(); };

        // An idle mouse movement between two points over the text.
        if (limits.Times(Event::MouseMove)) {
            record(Event::MouseMove,
                   TimeInTurns(limits, lightSteps([&](Subject& subject) {
                                   auto step = std::make_shared<int>(0);
                                   return Steps{[] {},
                                                [&subject, step, window, inside] {
                                                    *step ^= 1;
                                                    QTest::mouseMove(
                                                        window(subject),
                                                        inside(subject) +
                                                            QPoint(*step * 7, *step * 5));
                                                }};
                               })));
        }

        // A character typed in the middle of the text; none may be lost.
        if (limits.Times(Event::TypedCharacter)) {
            std::vector<int> before;
            std::vector<std::shared_ptr<int>> typed;
            for (Subject* subject : group) {
                QPlainTextEdit* edit = subject->Edit();
                PlaceCaret(edit, edit->document()->characterCount() / 2);
                before.push_back(edit->document()->characterCount());
                typed.push_back(std::make_shared<int>(0));
            }
            std::size_t at = 0;
            const std::vector<Timing> timings =
                TimeInTurns(limits, lightSteps([&](Subject& subject) {
                                std::shared_ptr<int> count = typed[at++];
                                return Steps{[] {},
                                             [&subject, count, window] {
                                                 QTest::keyClick(window(subject), 'x');
                                                 ++*count;
                                             }};
                            }));
            for (std::size_t s = 0; s < group.size(); ++s) {
                const int arrived = group[s]->Edit()->document()->characterCount() - before[s];
                if (arrived != *typed[s]) {
                    std::printf("  %s: %d characters typed, %d arrived\n", group[s]->Name(),
                                *typed[s], arrived);
                }
            }
            record(Event::TypedCharacter, timings);
        }

        const auto middle = [](Subject& subject) {
            return subject.Edit()->document()->characterCount() / 2;
        };
        if (limits.Times(Event::SelectAll)) {
            record(Event::SelectAll,
                   TimeInTurns(limits, lightSteps([&](Subject& subject) {
                                   const int place = middle(subject);
                                   return Steps{
                                       [] {},
                                       [&subject, window] {
                                           QTest::keyClick(window(subject), Qt::Key_A,
                                                           Qt::ControlModifier);
                                       },
                                       [&subject, place] { PlaceCaret(subject.Edit(), place); }};
                               })));
        }

        for (Subject* subject : group) {
            if (!subject->ReportIsRight()) {
                std::printf("  %s: the report is not what a recount gives\n", subject->Name());
            }
        }

        // Cut All, undone after each run.
        if (limits.Times(Event::CutAll)) {
            record(Event::CutAll,
                   TimeInTurns(limits, shortcutSteps([&](Subject& subject) {
                                   const int place = middle(subject);
                                   return Steps{[] {}, [&subject] { subject.CutAll(); },
                                                [&subject, place] {
                                                    subject.Edit()->undo();
                                                    PlaceCaret(subject.Edit(), place);
                                                }};
                               })));
            clipboard.Forget();
        }

        // A paste of a text as long as the text into the empty box. The
        // clipboard text was fetched once before, as the recount at the
        // mouse movement before the paste would have.
        if (limits.Times(Event::Paste)) {
            clipboard.Hold(text);
            for (Subject* subject : group) {
                QTest::mouseMove(window(*subject), inside(*subject));
            }
            std::vector<Steps> pastes = shortcutSteps([&](Subject& subject) {
                return Steps{[&subject] { subject.Edit()->clear(); },
                             [&subject, &text] { subject.Paste(text); }};
            });
            std::vector<Timing> timings;
            double floorInTurns = -1;
            if (dynamic_cast<Ours*>(&first) != nullptr) {
                // The paste is compared with Qt alone within a few per cent:
                // all are timed in turns, in the same stretch of time.
                Floor companion(true);
                if (!QTest::qWaitForWindowExposed(companion.Window()) || !WaitUntilReady(first)) {
                    std::printf("  the windows for the paste in turns did not show\n");
                }
                QPlainTextEdit* companionEdit = companion.Edit();
                pastes.insert(pastes.begin(),
                              Steps{[companionEdit] { companionEdit->clear(); },
                                    [&companion, &text] { companion.Paste(text); }});
                // Per-run differences are a few times larger than what the
                // count adds: more runs than for the other events.
                Limits longer = limits;
                longer.minReps = std::max(limits.minReps, 11);
                longer.budgetSeconds = std::max(limits.budgetSeconds, 2.0);
                timings = TimeInTurns(longer, pastes);
                floorInTurns = timings.front().cpu;
                timings.erase(timings.begin());
                std::printf("  %-8s %-10s %9d  %-16s %11.1f us processor, in turns with ours\n",
                            "floor", "-", size, EventName(Event::Paste), floorInTurns);
            } else {
                timings = TimeInTurns(limits, pastes);
            }
            for (Subject* subject : group) {
                if (subject->Edit()->document()->characterCount() - 1 != text.size()) {
                    std::printf("  %s: the paste did not arrive whole\n", subject->Name());
                }
                if (!subject->ReportIsRight()) {
                    std::printf("  %s: the report after the paste is not what a recount gives\n",
                                subject->Name());
                }
            }
            record(Event::Paste, timings);
            for (std::size_t s = 0; s < group.size(); ++s) {
                results[results.size() - group.size() + s].floorInTurns = floorInTurns;
            }
            if (auto* floor = dynamic_cast<Floor*>(&first)) {
                const Timing qt =
                    TimeEvent(limits, Steps{[floor] { floor->Edit()->clear(); },
                                            [floor, &text] { floor->QtPaste(text); }});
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
    std::printf("%-10s %-10s %9s %12s %12s %10s\n", "subject", "unit", "units", "ours us",
                "floor us", "ours/floor");
    for (const Result& r : results) {
        if (r.floorInTurns > 0) {
            std::printf("%-10s %-10s %9d %12.1f %12.1f %9.2fx\n", qPrintable(r.subject),
                        qPrintable(r.unit), r.size, r.timing.cpu, r.floorInTurns,
                        r.timing.cpu / r.floorInTurns);
        }
    }
}

// What the marks cost: the program with the marks on and off, timed in
// turns, in processor time.
// Two subjects timed in turns, `with` against `without` what they differ by.
void PrintPair(const std::vector<Result>& results, const char* with, const char* without,
               const char* what) {
    const auto find = [&results](const Result& like, const char* subject) -> const Result* {
        for (const Result& r : results) {
            if (r.subject == QLatin1String(subject) && r.text == like.text && r.unit == like.unit &&
                r.size == like.size && r.event == like.event) {
                return &r;
            }
        }
        return nullptr;
    };
    bool header = false;
    for (const Result& on : results) {
        const Result* off = on.subject == QLatin1String(with) ? find(on, without) : nullptr;
        if (off == nullptr) {
            continue;
        }
        if (!header) {
            std::printf("\n%s: %s on (%s) and off (%s), timed in turns, median "
                        "processor time\n",
                        qPrintable(QGuiApplication::platformName()), what, with, without);
            std::printf("%-12s %-16s %-10s %9s %12s %12s %9s\n", "text", "event", "unit", "units",
                        "on us", "off us", "on/off");
            header = true;
        }
        const double ratio = on.timing.cpu / off->timing.cpu;
        std::printf("%-12s %-16s %-10s %9d %12.1f %12.1f %8.2fx\n", qPrintable(on.text),
                    EventName(on.event), qPrintable(on.unit), on.size, on.timing.cpu,
                    off->timing.cpu, ratio);
    }
}

void WriteCsv(const QString& path, const std::vector<Result>& results) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    file.write("platform,text,subject,unit,size,event,processor_us,clock_us,runs,"
               "floor_in_turns_processor_us\n");
    for (const Result& r : results) {
        file.write(QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10\n")
                       .arg(QGuiApplication::platformName(), r.text, r.subject, r.unit)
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
        option("--subjects", QStringLiteral("floor,ours,unmarked,baseline")).split(u',');
    const bool withUnheld = args.contains(QStringLiteral("--with-unheld"));
    const QString textKind =
        withUnheld ? QStringLiteral("with unheld") : QStringLiteral("manuscript");

    std::printf("platform %s; clipboard %s\n", qPrintable(QGuiApplication::platformName()),
                OnX11() ? "owned by another program" : "in this process");
    std::fflush(stdout);
    ClipboardText clipboard;
    const QString smallClipboard = platform::ToQString(bench::Manuscript(300))
                                       .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::vector<Result> results;
    // The program with and without the marks takes turns, run by run: what
    // the marks cost is a few per cent, less than a busy machine's drift from
    // one subject's runs to the next's.
    std::vector<QStringList> groups;
    for (const QString& name : subjects) {
        if (name == QLatin1String("unmarked")) {
            groups.push_back({QStringLiteral("marked"), name});
        } else if (name == QLatin1String("details")) {
            groups.push_back({QStringLiteral("ours"), name});
        } else {
            groups.push_back({name});
        }
    }
    for (const int size : sizes) {
        QString text = platform::ToQString(bench::Manuscript(static_cast<std::size_t>(size)))
                           .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (withUnheld) {
            for (qsizetype at = 25; at < text.size(); at += 50) {
                if (text[at] != u'\n' && !text[at].isSurrogate()) {
                    text[at] = u'\u00E9';
                }
            }
        }
        for (const QStringList& names : groups) {
            std::vector<std::unique_ptr<Subject>> owned;
            std::vector<Subject*> group;
            for (const QString& name : names) {
                owned.push_back(MakeSubject(name));
                group.push_back(owned.back().get());
            }
            for (Subject* subject : group) {
                if (!WaitUntilReady(*subject)) {
                    std::printf("  %s: the window did not become active\n", subject->Name());
                }
            }
            MeasureGroup(group, textKind, text, clipboard, smallClipboard, limits, results);
            // Each subject points the program's folder elsewhere while it
            // lives: the last made ends first.
            while (!owned.empty()) {
                owned.pop_back();
            }
        }
    }
    clipboard.Release();
    PrintSummary(results, false);
    PrintSummary(results, true);
    PrintPasteInTurns(results);
    PrintPair(results, "marked", "unmarked", "the marks");
    PrintPair(results, "details", "ours", "the details window");
    if (!csv.isEmpty()) {
        WriteCsv(csv, results);
    }
    return 0;
}
