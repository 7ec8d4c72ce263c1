#include "platform/window_frames.h"

#include "platform/x11/window_frames.h"

namespace platform {

WindowFrames& WindowFrames::Current() {
#if defined(VARNOKU_HAVE_X11_WINDOWS)
    if (WindowFrames* frames = x11::WindowFrames::Instance()) {
        return *frames;
    }
#endif
    static WindowFrames qt;
    return qt;
}

QMargins WindowFrames::LogicalMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QMargins WindowFrames::Margins(const QWidget& window) const {
    return LogicalMargins(window);
}

QRectF WindowFrames::OuterFrame(const QWidget& window, bool /*fromWindowSystem*/) const {
    return QRectF(window.frameGeometry());
}

void WindowFrames::Move(QWidget& window, QPointF frame) const {
    // move() places the outer frame of a top-level window.
    window.move(qRound(frame.x()), qRound(frame.y()));
}

} // namespace platform
