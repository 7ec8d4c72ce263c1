#include "platform/display_answers.h"

// Built without X11: whether an X server answers is Qt's to find out.

namespace platform {

bool X11DisplayAnswers(const QByteArray& /*display*/) {
    return true;
}

} // namespace platform
