#pragma once

// The running program as a whole.

#include <QString>

namespace forms::Program {

// The directory of the program file.
QString Path();

// Stops the program at once: no form's query-unload or unload handler runs
// and nothing is saved. The windows disappear and the event loop returns.
void End();

// Picks the window system before QApplication is constructed: unless the
// user chose one (QT_QPA_PLATFORM or -platform), X11 first, because placing
// one top-level window beside another needs it, and Wayland second.
void ChooseWindowSystem(int argc, char** argv);

} // namespace forms::Program
