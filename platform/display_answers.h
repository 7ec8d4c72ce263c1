#pragma once

// Whether the window systems the session names answer, asked before Qt opens
// one: Qt aborts the program when the one it opens does not answer.

#include <QByteArray>

namespace platform {

// Whether the X server `display` names takes a connection. True where the
// program is built without X11: Qt's own choice stands there.
bool X11DisplayAnswers(const QByteArray& display);

// Whether a Wayland compositor listens where `waylandDisplay` says: a name in
// XDG_RUNTIME_DIR, or a path. A terminal left over from a session that has
// ended keeps the name of a socket nobody listens on any more. True where
// the system has no such sockets.
bool WaylandDisplayAnswers(const QByteArray& waylandDisplay);

} // namespace platform
