#include "platform/display_answers.h"

// A system without Unix sockets runs no Wayland compositor of its own kind:
// whether one answers is Qt's to find out.

namespace platform {

bool WaylandDisplayAnswers(const QByteArray& /*waylandDisplay*/) {
    return true;
}

} // namespace platform
