#pragma once

// Windows and their frames as the X server has them, in device pixels.

#include "platform/window_frames.h"

namespace platform::x11 {

class WindowFrames : public platform::WindowFrames {
public:
    // The answers for the display Qt runs on, made at the first call;
    // nullptr when the program does not run on X11.
    static WindowFrames* Instance();

    bool TellsChanges() const override;
    void Watch(std::function<void(WId, WindowChange)> listener) override;
    QMargins Margins(const QWidget& window) const override;
    std::optional<QMargins> AnnouncedMargins(const QWidget& window) const override;
    std::optional<QSize> DeviceSize(const QWidget& window) const override;
    QRectF OuterFrame(const QWidget& window, bool fromWindowSystem) const override;
    void Move(QWidget& window, QPointF frame) const override;
    void DescribeToolWindow(QWidget& window) const override;

private:
    WindowFrames() = default;
    class Watcher;
};

} // namespace platform::x11
