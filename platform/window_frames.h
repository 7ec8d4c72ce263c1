#pragma once

// Where a top-level window and the window manager's frame around it stand,
// and placing a window by its frame. Qt's own answers everywhere; where the
// window system tells more (X11), exact to the screen's device pixel and
// as the window system has them at the moment.

#include <QMargins>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

namespace platform {

// What the window system says has happened to a window.
enum class WindowChange : int {
    DeviceGeometry, // its size or place in device pixels
    Mapped,         // shown on the screen: the window manager has placed it
    FrameExtents,   // the window manager's frame around it
};

class WindowFrames {
public:
    // The answers for the window system the program runs on.
    static WindowFrames& Current();

    WindowFrames() = default;
    virtual ~WindowFrames() = default;
    WindowFrames(const WindowFrames&) = delete;
    WindowFrames& operator=(const WindowFrames&) = delete;

    // Whether the window system tells when a window is mapped and when its
    // frame or device size changes (see Watch).
    virtual bool TellsChanges() const { return false; }

    // From now on `listener` hears of every change to any window, as the
    // window system reports it and before Qt has handled it. One listener
    // for the program; a later call replaces it.
    virtual void Watch(std::function<void(WId, WindowChange)> /*listener*/) {}

    // The frame around `window`: in device pixels where they are known,
    // otherwise in device-independent ones.
    virtual QMargins Margins(const QWidget& window) const;

    // The frame the window manager announces around `window` now, when it
    // announces one (in the units of Margins). A maximised window may lose
    // its borders; Qt learns that later than the new size.
    virtual std::optional<QMargins> AnnouncedMargins(const QWidget& /*window*/) const {
        return std::nullopt;
    }

    // The client area's size in device pixels, where it is known. At a
    // scale such as 1.5 it can change by a pixel without Qt's size changing.
    virtual std::optional<QSize> DeviceSize(const QWidget& /*window*/) const {
        return std::nullopt;
    }

    // The outer frame in device-independent pixels. With `fromWindowSystem`,
    // where the window system has the window now, which Qt may learn later.
    virtual QRectF OuterFrame(const QWidget& window, bool fromWindowSystem) const;

    // Places the outer frame's top left corner at `frame`
    // (device-independent pixels, with fractions kept where they count).
    virtual void Move(QWidget& window, QPointF frame) const;

    // Tells the window manager that `window` is a fixed tool window: close
    // and move only, a title and a border, no task bar or pager entry. The
    // window must exist and not yet be mapped.
    virtual void DescribeToolWindow(QWidget& /*window*/) const {}

protected:
    // Qt's own idea of the frame, in device-independent pixels.
    static QMargins LogicalMargins(const QWidget& window);
};

} // namespace platform
