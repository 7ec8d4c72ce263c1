#include "platform/window_frames.h"

// Built without X11: Qt's own answers are all there is.

namespace platform {

WindowFrames& WindowFrames::Current() {
    static WindowFrames qt;
    return qt;
}

} // namespace platform
