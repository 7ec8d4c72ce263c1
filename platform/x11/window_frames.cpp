#include "platform/window_frames.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

class QPlatformWindow;

namespace platform::x11 {
namespace {

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
}

// Several atoms in one round trip: every request is sent before the first
// answer is waited for.
template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t* connection, const char* const (&names)[N]) {
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i) {
        cookies[i] = xcb_intern_atom(connection, 0,
                                     static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    std::array<xcb_atom_t, N> atoms{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
    return atoms;
}

xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = Atom(connection, "_NET_FRAME_EXTENTS");
    return atom;
}

// Where the X server has the window's client area now, in device pixels.
// Qt learns a new position from a later event than the new size, so during a
// maximise or a resize from the left its own idea of the position is still
// the old one.
// Asked now, answered by ClientPosition below: several questions go out
// before the first answer is waited for, in one round trip.
struct PositionQuestion {
    xcb_connection_t* connection = nullptr;
    xcb_translate_coordinates_cookie_t cookie{};
};

PositionQuestion AskClientPosition(const QWidget& widget) {
    if (!widget.isVisible() || widget.windowHandle() == nullptr) {
        return {};
    }
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return {};
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = static_cast<xcb_window_t>(widget.winId());
    return {connection, xcb_translate_coordinates(connection, window, root, 0, 0)};
}

std::optional<QPoint> ClientPosition(const PositionQuestion& question) {
    if (question.connection == nullptr) {
        return std::nullopt;
    }
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(question.connection, question.cookie, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

std::optional<QPoint> ClientPosition(const QWidget& widget) {
    return ClientPosition(AskClientPosition(widget));
}

// The frame the window manager announces, asked now and answered later.
struct MarginsQuestion {
    xcb_connection_t* connection = nullptr;
    xcb_get_property_cookie_t cookie{};
};

MarginsQuestion AskAnnouncedMargins(const QWidget& widget) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || widget.windowHandle() == nullptr) {
        return {};
    }
    const xcb_atom_t extentsAtom = FrameExtentsAtom(connection);
    if (extentsAtom == XCB_ATOM_NONE) {
        return {};
    }
    const auto window = static_cast<xcb_window_t>(widget.winId());
    return {connection,
            xcb_get_property(connection, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4)};
}

std::optional<QMargins> AnnouncedMargins(const MarginsQuestion& question) {
    if (question.connection == nullptr) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(question.connection, question.cookie, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    std::optional<QMargins> margins;
    if (reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom
        margins = QMargins(static_cast<int>(values[0]), static_cast<int>(values[2]),
                           static_cast<int>(values[1]), static_cast<int>(values[3]));
    }
    std::free(reply);
    return margins;
}

// A window as the X server has it, in device pixels. At a scale of 1.5 or 2
// Qt's device-independent pixels are too coarse to say where one window's
// frame ends and the next one's begins, so windows are measured and placed
// in device pixels, and the twips carry the fractions.
struct DeviceWindow {
    QPlatformWindow* window = nullptr;
    qreal ratio = 1;
    QPointF origin;      // the screen's top left, device-independent
    QPoint deviceOrigin; // the same point in device pixels

    QPointF FromDevice(QPoint point) const {
        return QPointF(point - deviceOrigin) / ratio + origin;
    }
    QPoint ToDevice(QPointF point) const {
        const QPointF device = (point - origin) * ratio;
        return QPoint(qRound(device.x()), qRound(device.y())) + deviceOrigin;
    }
    QRect Geometry() const;
    QMargins FrameMargins() const;
    void SetGeometry(const QRect& geometry) const;
};

std::optional<DeviceWindow> DeviceWindowOf(const QWidget& widget);

} // namespace
} // namespace platform::x11

// Qt's platform window knows the device pixels; without its private headers
// the windows are placed to Qt's pixel only, and the program does not wait
// for the window manager to map them.
#if defined(VARNOKU_HAVE_QPA)
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

namespace platform::x11 {
namespace {

constexpr bool kDevicePixels = true;

std::optional<DeviceWindow> DeviceWindowOf(const QWidget& widget) {
    QWindow* window = widget.windowHandle();
    if (window == nullptr || window->handle() == nullptr || window->screen() == nullptr ||
        window->screen()->handle() == nullptr) {
        return std::nullopt;
    }
    return DeviceWindow{window->handle(), window->devicePixelRatio(),
                        window->screen()->geometry().topLeft(),
                        window->screen()->handle()->geometry().topLeft()};
}

QRect DeviceWindow::Geometry() const {
    return window->geometry();
}

QMargins DeviceWindow::FrameMargins() const {
    return window->frameMargins();
}

void DeviceWindow::SetGeometry(const QRect& geometry) const {
    window->setGeometry(geometry);
}

} // namespace
} // namespace platform::x11
#else
namespace platform::x11 {
namespace {

constexpr bool kDevicePixels = false;

std::optional<DeviceWindow> DeviceWindowOf(const QWidget&) {
    return std::nullopt;
}

QRect DeviceWindow::Geometry() const {
    return {};
}

QMargins DeviceWindow::FrameMargins() const {
    return {};
}

void DeviceWindow::SetGeometry(const QRect&) const {}

} // namespace
} // namespace platform::x11
#endif

namespace platform::x11 {
namespace {

// Windows and their frames as the X server has them, in device pixels.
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

// Hears the X server's events for the program's windows before Qt does.
class WindowFrames::Watcher : public QAbstractNativeEventFilter {
public:
    std::function<void(WId, WindowChange)> listener;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !listener) {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY:
            listener(static_cast<const xcb_configure_notify_event_t*>(message)->window,
                     WindowChange::DeviceGeometry);
            break;
        case XCB_EXPOSE:
            // The first expose after the window is shown: it is mapped, and
            // the window manager has put it where it stands.
            listener(static_cast<const xcb_expose_event_t*>(message)->window, WindowChange::Mapped);
            break;
        case XCB_PROPERTY_NOTIFY: {
            // The window manager changes the frame without moving the
            // window, as when a maximised window loses its borders.
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            if (property->atom == frameExtents_) {
                listener(property->window, WindowChange::FrameExtents);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Qt changes a property of the window at every key press, and hears it
    // changed: the atom is looked up once.
    const xcb_atom_t frameExtents_ = FrameExtentsAtom(Connection());
};

WindowFrames* WindowFrames::Instance() {
    if (!OnX11() || Connection() == nullptr) {
        return nullptr;
    }
    static WindowFrames frames;
    return &frames;
}

bool WindowFrames::TellsChanges() const {
    return kDevicePixels;
}

void WindowFrames::Watch(std::function<void(WId, WindowChange)> listener) {
    static Watcher* watcher = [] {
        auto* created = new Watcher;
        QCoreApplication::instance()->installNativeEventFilter(created);
        return created;
    }();
    watcher->listener = std::move(listener);
}

QMargins WindowFrames::Margins(const QWidget& window) const {
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(window)) {
        return device->FrameMargins();
    }
    return LogicalMargins(window);
}

std::optional<QMargins> WindowFrames::AnnouncedMargins(const QWidget& widget) const {
    return x11::AnnouncedMargins(AskAnnouncedMargins(widget));
}

std::optional<QSize> WindowFrames::DeviceSize(const QWidget& window) const {
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(window)) {
        return device->Geometry().size();
    }
    return std::nullopt;
}

QRectF WindowFrames::OuterFrame(const QWidget& window, bool fromWindowSystem) const {
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(window)) {
        QRect client = device->Geometry();
        QMargins margins = device->FrameMargins();
        if (fromWindowSystem) {
            // Both asked before either answer is waited for.
            const PositionQuestion position = AskClientPosition(window);
            const MarginsQuestion extents = AskAnnouncedMargins(window);
            if (const std::optional<QPoint> answer = ClientPosition(position)) {
                client.moveTopLeft(*answer);
            }
            if (const std::optional<QMargins> answer = x11::AnnouncedMargins(extents)) {
                margins = *answer;
            }
        }
        const QRect frame = client.marginsAdded(margins);
        return {device->FromDevice(frame.topLeft()), QSizeF(frame.size()) / device->ratio};
    }
    QRectF frame(window.frameGeometry());
    if (fromWindowSystem) {
        if (const std::optional<QPoint> client = ClientPosition(window)) {
            const QMargins margins = LogicalMargins(window);
            frame.moveTopLeft(QPointF(*client) / window.devicePixelRatioF() -
                              QPointF(margins.left(), margins.top()));
        }
    }
    return frame;
}

void WindowFrames::Move(QWidget& window, QPointF frame) const {
    const std::optional<DeviceWindow> device = DeviceWindowOf(window);
    if (!device) {
        platform::WindowFrames::Move(window, frame);
        return;
    }
    const QMargins margins = device->FrameMargins();
    const QPoint client = device->ToDevice(frame) + QPoint(margins.left(), margins.top());
    // Qt's own move first, by the client area, to the nearest of its pixels:
    // Qt then keeps placing the window by its client area, which the exact
    // move below needs, and its own idea of the place is right to within a
    // pixel until the window system reports the exact one.
    window.setGeometry(QRect(device->FromDevice(client).toPoint(), window.size()));
    device->SetGeometry(QRect(client, device->Geometry().size()));
}

void WindowFrames::DescribeToolWindow(QWidget& widget) const {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr || widget.windowHandle() == nullptr) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(widget.winId());

    // Close and move only; a frame with a title and no buttons but close.
    // Qt's own hints leave resizing in, though the window's size is fixed.
    constexpr std::uint32_t kFunctionsAndDecorations = 0x1 | 0x2;
    constexpr std::uint32_t kMove = 0x04;
    constexpr std::uint32_t kClose = 0x20;
    constexpr std::uint32_t kBorder = 0x02;
    constexpr std::uint32_t kTitle = 0x08;
    const std::uint32_t motif[5] = {kFunctionsAndDecorations, kMove | kClose, kBorder | kTitle, 0,
                                    0};
    const auto [motifAtom, skipTaskbar, skipPager, state] =
        Atoms(connection, {"_MOTIF_WM_HINTS", "_NET_WM_STATE_SKIP_TASKBAR",
                           "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE"});
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motifAtom, motifAtom, 32, 5,
                        motif);

    // Out of the task bar and the pager. Qt keeps the states it finds here
    // when it maps the window.
    const xcb_atom_t states[2] = {skipTaskbar, skipPager};
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 2,
                        states);

    xcb_flush(connection);
}

} // namespace
} // namespace platform::x11

namespace platform {

WindowFrames& WindowFrames::Current() {
    if (WindowFrames* frames = x11::WindowFrames::Instance()) {
        return *frames;
    }
    static WindowFrames qt;
    return qt;
}

} // namespace platform
