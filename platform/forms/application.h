#pragma once

// The running program as a whole: which window system it uses, the language
// of Qt's own texts, and ending it.

#include <QByteArray>

class QString;
class QTranslator;

namespace forms::Application {

// Which window system to ask Qt for, from what the session offers.
struct WindowSystem {
    // False when there is nothing to show windows on.
    bool available = true;
    // The value for QT_QPA_PLATFORM, or empty to leave Qt's own choice.
    QByteArray platform;
};

// The choice as a pure function of the environment: what the user chose
// (QT_QPA_PLATFORM, or a -platform argument) stands; otherwise X11 where
// DISPLAY is set and its X server answers (`displayAnswers`), since only X11
// lets a program place its windows, with Wayland as the fallback when
// WAYLAND_DISPLAY is set too; Wayland where WAYLAND_DISPLAY names a
// compositor that answers (`waylandAnswers`) and DISPLAY is not set or names
// a server that does not answer; and nothing when neither answers. Only on systems where X11 and
// Wayland are the window systems; elsewhere Qt's own choice stands.
WindowSystem ChooseWindowSystem(const QByteArray& qpaPlatform, bool platformArgument,
                                const QByteArray& display, const QByteArray& waylandDisplay,
                                bool displayAnswers = true, bool waylandAnswers = true);

// Applies the choice for this process before QApplication is constructed,
// asking the X server and the Wayland compositor the session names whether
// they answer where that decides. Without any window system that answers it
// says so on standard error, in one line, and returns false: the program
// cannot start.
bool PrepareWindowSystem(int argc, char** argv);

// Loads and installs Qt's own translation into `language` (such as "ja") of
// the texts Qt supplies itself: the text boxes' context menus and the like.
// Returns the installed translator, owned by the application (deleting it
// uninstalls it), or nullptr when Qt's translation files lack the language,
// which leaves those texts in English. Needs a QCoreApplication.
QTranslator* InstallQtTranslation(const QString& language);

// To be called first thing in main: from now until HandleSystemCloses, the
// signals SIGTERM, SIGHUP and SIGINT (where there are such signals) end the
// program at once with status 0, without saving anything. Before the forms
// have loaded there is nothing of the user's to save, and a close then
// would store what the forms hold before they load.
void EndOnTerminationSignals();

// From now on, closes that come from the system unload every form as the
// system's close (kUnloadBySystem): the desktop session ending (the session
// manager's Die on X11, WM_ENDSESSION on Windows, both of which Qt turns into
// a Quit event), QCoreApplication::quit(), and the signals SIGTERM, SIGHUP and
// SIGINT where there are such signals. The session manager's request to save
// (commitDataRequest) closes nothing: the session may go on after it. The
// user's own closes keep their meaning. Call once, after the QApplication is
// made and the forms have loaded what they hold at start.
void HandleSystemCloses();

// Stops the program at once: no form's query-unload or unload handler runs
// and nothing is saved. The windows disappear and the event loop returns.
void End();

} // namespace forms::Application
