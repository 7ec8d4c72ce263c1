/*
 * Qt-only answers: margins are the edge differences between frameGeometry and geometry, and Move
 * rounds to whole pixels.
 */
#include "platform/window_frames.h"

namespace platform {

QMargins WindowFrames::LogicalMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QMargins WindowFrames::Margins(const QWidget& window) const {
    return LogicalMargins(window);
}

// Both answers are Qt's, so fromWindowSystem changes nothing here.
QRectF WindowFrames::OuterFrame(const QWidget& window, bool /*fromWindowSystem*/) const {
    return QRectF(window.frameGeometry());
}

void WindowFrames::Move(QWidget& window, QPointF frame) const {
    // move() places the outer frame of a top-level window.
    window.move(qRound(frame.x()), qRound(frame.y()));
}

} // namespace platform
