#include "platform/forms/application.h"
#include "platform/forms/style.h"
#include "ui/count_command.h"
#include "ui/frmMain.h"
#include "varnoku/version.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // --count, --help and --version need no display and open no window.
    if (ui::IsCommandLine(argc, argv)) {
        return ui::RunCommandLine(argc, argv);
    }
    // A termination signal before the windows have read the settings ends
    // the program quietly, with status 0: there is nothing to save yet.
    forms::Application::EndOnTerminationSignals();
    if (!forms::Application::PrepareWindowSystem(argc, argv)) {
        return 1;
    }
    QApplication app(argc, argv);
    // Before any window: the style the windows are made with.
    forms::UseStyle();
    QApplication::setApplicationName(QString::fromUtf8(varnoku::kInternalName));
    QApplication::setApplicationVersion(QString::fromUtf8(varnoku::kVersion));
    // No display name: Qt would append it to every window title.
    // The program ends when its last window unloads, or at File > Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    // The whole interface is Japanese, whatever the session's language, so
    // Qt's own texts (the text boxes' context menus) are too; without the
    // translation file they stay in English.
    forms::Application::InstallQtTranslation(QStringLiteral("ja"));

    frmMain main;
    main.Show();
    // From now on, logging out, a request to quit and a termination signal
    // close the program as the system's close: the settings are saved.
    forms::Application::HandleSystemCloses();
    return QApplication::exec();
}
