#pragma once

// The running program as a whole: which window system it uses, the language
// of Qt's own texts, and ending it.

class QString;
class QTranslator;

namespace forms::Application {

// Picks the window system before QApplication is constructed: unless the
// user chose one (QT_QPA_PLATFORM or -platform), X11 first, because placing
// one top-level window beside another needs it, and Wayland second.
void ChooseWindowSystem(int argc, char** argv);

// Loads and installs Qt's own translation into `language` (such as "ja") of
// the texts Qt supplies itself: the text boxes' context menus and the like.
// Returns the installed translator, owned by the application (deleting it
// uninstalls it), or nullptr when Qt's translation files lack the language,
// which leaves those texts in English. Needs a QCoreApplication.
QTranslator* InstallQtTranslation(const QString& language);

// Stops the program at once: no form's query-unload or unload handler runs
// and nothing is saved. The windows disappear and the event loop returns.
void End();

} // namespace forms::Application
