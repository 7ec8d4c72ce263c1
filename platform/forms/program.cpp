/*
 * Program-wide actions: the program's path from the platform layer, ending every form and then
 * leaving the event loop, and, on Unix systems with X11, choosing the Qt window system before
 * QApplication starts unless the user already chose one.
 */
#include "platform/forms/program.h"

#include "platform/forms/form.h"
#include "platform/program.h"

#include <QCoreApplication>
#include <cstring>

namespace forms::Program {

QString Path() {
    return platform::ProgramPath();
}

void End() {
    EndAllForms();
    // exit, not quit: quit would first send close events to the windows.
    QCoreApplication::exit(0);
}

void ChooseWindowSystem([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD) || defined(Q_OS_NETBSD) || defined(Q_OS_OPENBSD)
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return;
    }
    // Either spelling of the option leaves the choice to Qt; argv[0] is the program itself, so the
    // scan starts at 1.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
#endif
}

} // namespace forms::Program
