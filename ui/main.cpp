#include "platform/forms/application.h"
#include "ui/count_command.h"
#include "ui/frmMain.h"
#include "varnoku/version.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // --count, --help and --version need no display and open no window.
    if (ui::IsCommandLine(argc, argv)) {
        return ui::RunCommandLine(argc, argv);
    }
    if (!forms::Application::PrepareWindowSystem(argc, argv)) {
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(varnoku::kInternalName));
    QApplication::setApplicationVersion(QString::fromUtf8(varnoku::kVersion));
    // No display name: Qt would append it to every window title.
    // The program ends when its last window unloads, or at File > Exit.
    QApplication::setQuitOnLastWindowClosed(false);
    // The whole interface is Japanese, whatever the session's language, so
    // Qt's own texts (the text boxes' context menus) are too; without the
    // translation file they stay in English.
    forms::Application::InstallQtTranslation(QStringLiteral("ja"));
    // Logging out, a request to quit and a termination signal close the
    // program as the system's close: the settings are saved.
    forms::Application::HandleSystemCloses();

    frmMain main;
    main.Show();
    return QApplication::exec();
}
