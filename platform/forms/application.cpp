#include "platform/forms/application.h"

#include "platform/display_answers.h"
#include "platform/forms/form.h"
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>
#include <cstdio>
#include <cstring>

namespace forms::Application {

WindowSystem ChooseWindowSystem([[maybe_unused]] const QByteArray& qpaPlatform,
                                [[maybe_unused]] bool platformArgument,
                                [[maybe_unused]] const QByteArray& display,
                                [[maybe_unused]] const QByteArray& waylandDisplay,
                                [[maybe_unused]] bool displayAnswers,
                                [[maybe_unused]] bool waylandAnswers) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD) || defined(Q_OS_NETBSD) || defined(Q_OS_OPENBSD)
    if (!qpaPlatform.isEmpty() || platformArgument) {
        return {};
    }
    if (!display.isEmpty() && displayAnswers) {
        return {true, waylandDisplay.isEmpty() || !waylandAnswers ? QByteArray("xcb")
                                                                  : QByteArray("xcb;wayland")};
    }
    if (!waylandDisplay.isEmpty() && waylandAnswers) {
        return {true, QByteArray("wayland")};
    }
    return {false, {}};
#else
    return {};
#endif
}

bool PrepareWindowSystem(int argc, char** argv) {
    bool platformArgument = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            platformArgument = true;
        }
    }
    const QByteArray qpa = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // Asked only where the answer decides.
    const bool chosenByUser = !qpa.isEmpty() || platformArgument;
    const bool displayAnswers =
        !chosenByUser && !display.isEmpty() ? platform::X11DisplayAnswers(display) : true;
    const bool waylandAnswers =
        !chosenByUser && !wayland.isEmpty() && (display.isEmpty() || !displayAnswers)
            ? platform::WaylandDisplayAnswers(wayland)
            : true;
    const WindowSystem choice =
        ChooseWindowSystem(qpa, platformArgument, display, wayland, displayAnswers, waylandAnswers);
    if (!choice.available) {
        static constexpr char kNeeds[] =
            "varnoku: ぱるきね needs a graphical desktop (X11 or Wayland), but ";
        if (display.isEmpty() && wayland.isEmpty()) {
            std::fprintf(stderr, "%sneither DISPLAY nor WAYLAND_DISPLAY is set\n", kNeeds);
        } else if (wayland.isEmpty()) {
            std::fprintf(stderr,
                         "%sthe X11 display \"%s\" does not answer and WAYLAND_DISPLAY is not "
                         "set\n",
                         kNeeds, display.constData());
        } else if (display.isEmpty()) {
            std::fprintf(stderr,
                         "%sthe Wayland display \"%s\" does not answer and DISPLAY is not set\n",
                         kNeeds, wayland.constData());
        } else {
            std::fprintf(stderr,
                         "%sneither the X11 display \"%s\" nor the Wayland display \"%s\" "
                         "answers\n",
                         kNeeds, display.constData(), wayland.constData());
        }
        return false;
    }
    if (!choice.platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", choice.platform);
    }
    return true;
}

QTranslator* InstallQtTranslation(const QString& language) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + language,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

namespace {

// Unloads every form as the system's close.
void CloseForSystem() {
    static bool closing = false;
    if (closing) {
        return;
    }
    closing = true;
    const SystemClose systemClose;
    UnloadAllForms(kUnloadBySystem);
    closing = false;
}

// QCoreApplication::quit() sends the application a Quit event, on which Qt
// closes the windows one by one and gives up at the first that stays open.
class QuitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
            CloseForSystem();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void HandleSystemCloses() {
    QCoreApplication* application = QCoreApplication::instance();
    // The end of the desktop session comes as a Quit event too: on X11 the
    // session manager's Die, on Windows WM_ENDSESSION. The session manager's
    // earlier request to save (commitDataRequest) is no close: it also comes
    // when the desktop only saves the session and goes on, and at a logout
    // that another program or the user may still cancel.
    application->installEventFilter(new QuitFilter(application));
    platform::CloseOnTerminationSignals(CloseForSystem);
}

void EndOnTerminationSignals() {
    platform::EndOnTerminationSignals();
}

void End() {
    EndAllForms();
    // exit, not quit: quit would first send close events to the windows.
    QCoreApplication::exit(0);
}

} // namespace forms::Application
