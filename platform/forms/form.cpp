#include "platform/forms/form.h"

#include "platform/forms/twips.h"

#include <QAbstractNativeEventFilter>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <vector>

#if defined(VARNOKU_HAVE_XCB)
#include <QScreen>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

#if defined(VARNOKU_HAVE_QPA)
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#endif

namespace forms {
namespace {

std::vector<Form*>& LoadedForms() {
    static std::vector<Form*> forms;
    return forms;
}

int systemCloses = 0;

#if defined(VARNOKU_HAVE_XCB)
bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Where the X server has the window's client area now, in device pixels.
// Qt learns a new position from a later event than the new size, so during a
// maximise or a resize from the left its own idea of the position is still
// the old one.
std::optional<QPoint> ClientPositionOnX11(const QWidget& widget) {
    if (!OnX11() || !widget.isVisible() || widget.windowHandle() == nullptr) {
        return std::nullopt;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = static_cast<xcb_window_t>(widget.winId());
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

// The frame the window manager has put around the window now, in device
// pixels, as it announces it (_NET_FRAME_EXTENTS). A maximised window may
// lose its borders; Qt learns that later than the new size.
xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = [connection] {
        static constexpr char kName[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    }();
    return atom;
}

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::optional<QMargins> FrameExtentsOnX11(const QWidget& widget) {
    xcb_connection_t* connection = X11Connection();
    if (!OnX11() || connection == nullptr || widget.windowHandle() == nullptr) {
        return std::nullopt;
    }
    const xcb_atom_t extentsAtom = FrameExtentsAtom(connection);
    if (extentsAtom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto window = static_cast<xcb_window_t>(widget.winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, extentsAtom, XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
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
#endif

#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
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
};

std::optional<DeviceWindow> DeviceWindowOf(const QWidget& widget);
#endif

} // namespace

#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
// Tells a form when the X server changes its size: Qt sends a resize event
// only when its own, device-independent size changes.
class DeviceResizeWatcher : public QAbstractNativeEventFilter {
public:
    static void Install() {
        static DeviceResizeWatcher* watcher = [] {
            auto* created = new DeviceResizeWatcher;
            QCoreApplication::instance()->installNativeEventFilter(created);
            return created;
        }();
        (void)watcher;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        void (Form::*handler)() = nullptr;
        switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY:
            window = static_cast<const xcb_configure_notify_event_t*>(message)->window;
            handler = &Form::DeviceGeometryChanged;
            break;
        case XCB_EXPOSE:
            // The first expose after the window is shown: it is mapped, and
            // the window manager has put it where it stands.
            window = static_cast<const xcb_expose_event_t*>(message)->window;
            handler = &Form::Exposed;
            break;
        case XCB_PROPERTY_NOTIFY: {
            // The window manager changes the frame without moving the
            // window, as when a maximised window loses its borders.
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            if (property->atom != FrameExtentsAtom(X11Connection())) {
                return false;
            }
            window = property->window;
            handler = &Form::FrameExtentsChanged;
            break;
        }
        default:
            return false;
        }
        for (Form* form : LoadedForms()) {
            if (form->windowHandle() == nullptr ||
                static_cast<xcb_window_t>(form->winId()) != window) {
                continue;
            }
            if (handler == &Form::Exposed) {
                // At once: the place to take is where the window stands as it
                // is first shown on the screen, before anyone can move it.
                // (Handling it may load forms, so the loop ends here.)
                if (!form->exposed_) {
                    form->Exposed();
                }
                break;
            }
            // After Qt has handled the event and knows the new geometry.
            QMetaObject::invokeMethod(
                form, [form, handler] { (form->*handler)(); }, Qt::QueuedConnection);
        }
        return false;
    }
};
#endif

namespace {

#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
std::optional<DeviceWindow> DeviceWindowOf(const QWidget& widget) {
    QWindow* window = widget.windowHandle();
    if (!OnX11() || window == nullptr || window->handle() == nullptr ||
        window->screen() == nullptr || window->screen()->handle() == nullptr) {
        return std::nullopt;
    }
    return DeviceWindow{window->handle(), window->devicePixelRatio(),
                        window->screen()->geometry().topLeft(),
                        window->screen()->handle()->geometry().topLeft()};
}
#endif

} // namespace

Form::Form() : client_(new QWidget(this)) {
    setCentralWidget(client_);
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (OnX11()) {
        DeviceResizeWatcher::Install();
    }
#endif
}

void Form::FrameExtentsChanged() {
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    const std::optional<QMargins> extents = FrameExtentsOnX11(*this);
    if (!extents || !resizeSeen_ || !isVisible() || isMinimized() ||
        *extents == lastFrameMargins_) {
        return;
    }
    const QScopedValueRollback<bool> fromX(positionFromX_, true);
    RaiseResize();
#endif
}

bool Form::AwaitsPlacement() const {
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    return OnX11() && !exposed_;
#else
    return false;
#endif
}

void Form::Exposed() {
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (exposed_ || !isVisible() || isMinimized()) {
        return;
    }
    exposed_ = true;
    // Some window managers move a window as they map it without changing
    // its frame: the place Form_Resize saw at the first show was only the one
    // asked for, and Qt may not have heard of the move yet, so the place is
    // the X server's. Most move the window before they map it; some (KWin
    // without decorations) map it and then move it, and that move comes
    // with the expose's events: once more after them.
    const auto placeFromX = [this] {
        if (isVisible() && !isMinimized()) {
            const QScopedValueRollback<bool> fromX(positionFromX_, true);
            RaiseResize();
        }
    };
    placeFromX();
    QMetaObject::invokeMethod(this, placeFromX, Qt::QueuedConnection);
#endif
}

void Form::DeviceGeometryChanged() {
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    const std::optional<DeviceWindow> device = DeviceWindowOf(*this);
    // A change Qt sees too comes with its own resize event.
    if (!device || !isVisible() || isMinimized() || size() != lastSize_ ||
        device->window->geometry().size() == lastDeviceSize_) {
        return;
    }
    const QScopedValueRollback<bool> fromX(positionFromX_, true);
    RaiseResize();
#endif
}

Form::~Form() {
    auto& forms = LoadedForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void Form::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    LoadedForms().push_back(this);
    Form_Load();
}

void Form::Show() {
    Load();
    if (!loaded_) {
        return;
    }
    if (!isVisible()) {
        exposed_ = false;
    }
    if (owner_ != nullptr && !owner_->isVisible()) {
        showWithOwner_ = true;
        return;
    }
    show();
    for (const QPointer<Form>& companion : companions_) {
        if (companion != nullptr && companion->showWithOwner_ && companion->loaded_) {
            companion->showWithOwner_ = false;
            companion->show();
        }
    }
    activateWindow();
}

bool Form::Unload() {
    if (!loaded_) {
        return true;
    }
    if (!RunUnload(kUnloadByCode)) {
        return false;
    }
    hide();
    MarkUnloaded();
    return true;
}

bool Form::RunUnload(int unloadMode) {
    int cancel = 0;
    Form_QueryUnload(cancel, unloadMode);
    if (cancel != 0) {
        return false;
    }
    Form_Unload(cancel);
    return cancel == 0;
}

void Form::MarkUnloaded() {
    loaded_ = false;
    exposed_ = false;
    showWithOwner_ = false;
    resizeSeen_ = false;
    auto& forms = LoadedForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (forms.empty()) {
        // exit, not quit: quit would send close events to other windows.
        QCoreApplication::exit(0);
    }
}

void Form::closeEvent(QCloseEvent* event) {
    if (ended_ || !loaded_) {
        event->accept();
        return;
    }
    if (SystemClose::InProgress()) {
        // Qt closes the windows in no particular order; the forms unload
        // together, in their own order.
        UnloadAllForms(kUnloadBySystem);
        event->setAccepted(!loaded_);
        return;
    }
    // Anything that closes the window other than Unload() is the user's close
    // command: the close button, the window menu, Alt+F4.
    if (!RunUnload(kUnloadByUser)) {
        event->ignore();
        return;
    }
    event->accept();
    MarkUnloaded();
}

void Form::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Before the window is mapped: the window manager reads the state then.
    if (toolWindow_ && !event->spontaneous()) {
        DescribeToolWindowOnX11();
    }
    if (!event->spontaneous() && !resizeSeen_) {
        RaiseResize();
    }
}

void Form::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) {
        // Qt learns the position that goes with the new size one event later.
        const QScopedValueRollback<bool> fromX(positionFromX_, !isMinimized());
        RaiseResize();
    }
}

void Form::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager adds its frame after the window is first shown, and
    // may change it on maximise: the outer size changes without a resize.
    // Until the window is mapped, a move is the window manager placing it.
    if (isVisible() && (FrameMargins() != lastFrameMargins_ || AwaitsPlacement())) {
        RaiseResize();
    }
}

void Form::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    if (!minButton_ && isMinimized()) {
        // Queued: the window system is still in the middle of minimising it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMinimized() && !ended_) {
                    setWindowState(windowState() & ~Qt::WindowMinimized);
                }
            },
            Qt::QueuedConnection);
    }
    if (isVisible()) {
        RaiseResize();
    }
}

void Form::SetFixedToolWindow() {
    toolWindow_ = true;
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // With no task bar entry to bring it back, it must not stay minimised
    // either.
    SetMinButton(false);
}

void Form::SetCompanionOf(Form& owner) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    // Both windows must exist for the one to name the other.
    owner.winId();
    winId();
    windowHandle()->setTransientParent(owner.windowHandle());
    owner_ = &owner;
    owner.companions_.emplace_back(this);
}

void Form::SetMinButton(bool enabled) {
    minButton_ = enabled;
    setWindowFlag(Qt::WindowMinimizeButtonHint, enabled);
}

void Form::RaiseResize() {
    if (!loaded_ || ended_) {
        return;
    }
    resizeSeen_ = true;
    lastFrameMargins_ = FrameMargins();
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (positionFromX_) {
        if (const std::optional<QMargins> extents = FrameExtentsOnX11(*this)) {
            lastFrameMargins_ = *extents;
        }
    }
#endif
    lastSize_ = size();
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(*this)) {
        lastDeviceSize_ = device->window->geometry().size();
    }
#endif
    Form_Resize();
}

QMargins Form::FrameMargins() const {
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(*this)) {
        return device->window->frameMargins();
    }
#endif
    return LogicalFrameMargins();
}

QMargins Form::LogicalFrameMargins() const {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QRectF Form::OuterFrame() const {
    // Only right after a change of size is the window's place taken from the
    // X server: at other times the X server can be wrong where Qt is right.
    // A window manager that animates minimising and restoring (openbox does)
    // moves the frame itself between the window's place and its icon, and
    // reports the window restored, even maximised then normal then maximised
    // again, while the frame is still on its way. Qt's own position follows
    // only the real moves.
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(*this)) {
        QRect client = device->window->geometry();
        QMargins margins = device->window->frameMargins();
        if (positionFromX_) {
            if (const std::optional<QPoint> position = ClientPositionOnX11(*this)) {
                client.moveTopLeft(*position);
            }
            if (const std::optional<QMargins> extents = FrameExtentsOnX11(*this)) {
                margins = *extents;
            }
        }
        const QRect frame = client.marginsAdded(margins);
        return {device->FromDevice(frame.topLeft()), QSizeF(frame.size()) / device->ratio};
    }
#endif
    QRectF frame(frameGeometry());
#if defined(VARNOKU_HAVE_XCB)
    if (positionFromX_) {
        if (const std::optional<QPoint> client = ClientPositionOnX11(*this)) {
            const QMargins margins = LogicalFrameMargins();
            frame.moveTopLeft(QPointF(*client) / devicePixelRatioF() -
                              QPointF(margins.left(), margins.top()));
        }
    }
#endif
    return frame;
}

double Form::Left() const {
    return PixelsToTwipsX(this, OuterFrame().x());
}

double Form::Top() const {
    return PixelsToTwipsY(this, OuterFrame().y());
}

double Form::Width() const {
    return PixelsToTwipsX(this, OuterFrame().width());
}

void Form::Move(double left, double top) {
    const QPointF frame(left * logicalDpiX() / kTwipsPerInch, top * logicalDpiY() / kTwipsPerInch);
#if defined(VARNOKU_HAVE_XCB) && defined(VARNOKU_HAVE_QPA)
    if (const std::optional<DeviceWindow> device = DeviceWindowOf(*this)) {
        const QMargins margins = device->window->frameMargins();
        const QPoint client = device->ToDevice(frame) + QPoint(margins.left(), margins.top());
        // Qt's own move first, by the client area, to the nearest of its
        // pixels: Qt then keeps placing the window by its client area, which
        // the exact move below needs, and its own idea of the place is right
        // to within a pixel until the window system reports the exact one.
        setGeometry(QRect(device->FromDevice(client).toPoint(), size()));
        device->window->setGeometry(QRect(client, device->window->geometry().size()));
        return;
    }
#endif
    // move() places the outer frame of a top-level window.
    move(qRound(frame.x()), qRound(frame.y()));
}

void Form::SetLeft(double left) {
    Move(left, Top());
}

void Form::SetTop(double top) {
    Move(Left(), top);
}

double Form::ScaleWidth() const {
    return PixelsToTwipsX(this, client_->width());
}

double Form::ScaleHeight() const {
    return PixelsToTwipsY(this, client_->height());
}

void Form::SetClientSize(double width, double height, bool fixed) {
    int menuHeight = 0;
    if (QWidget* menu = menuWidget(); menu != nullptr) {
        menuHeight = menu->sizeHint().height();
    }
    const QSize size(TwipsToPixelsX(this, width), TwipsToPixelsY(this, height) + menuHeight);
    if (fixed) {
        setFixedSize(size);
    } else {
        resize(size);
    }
}

void Form::DescribeToolWindowOnX11() {
#if defined(VARNOKU_HAVE_XCB)
    xcb_connection_t* connection = X11Connection();
    if (!OnX11() || connection == nullptr || windowHandle() == nullptr) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(winId());
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };

    // Close and move only; a frame with a title and no buttons but close.
    // Qt's own hints leave resizing in, though the window's size is fixed.
    constexpr std::uint32_t kFunctionsAndDecorations = 0x1 | 0x2;
    constexpr std::uint32_t kMove = 0x04;
    constexpr std::uint32_t kClose = 0x20;
    constexpr std::uint32_t kBorder = 0x02;
    constexpr std::uint32_t kTitle = 0x08;
    const std::uint32_t motif[5] = {kFunctionsAndDecorations, kMove | kClose, kBorder | kTitle, 0,
                                    0};
    const xcb_atom_t motifAtom = atom("_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motifAtom, motifAtom, 32, 5,
                        motif);

    // Out of the task bar and the pager. Qt keeps the states it finds here
    // when it maps the window.
    const xcb_atom_t states[2] = {atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                  atom("_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, atom("_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 2, states);

    xcb_flush(connection);
#endif
}

void EndAllForms() {
    for (Form* form : LoadedForms()) {
        form->ended_ = true;
        form->loaded_ = false;
        form->hide();
    }
    LoadedForms().clear();
}

bool UnloadAllForms(int unloadMode) {
    // A copy: unloading one form may unload others, and ends the program
    // once the last one goes.
    const std::vector<Form*> forms = LoadedForms();
    for (Form* form : forms) {
        const auto& loaded = LoadedForms();
        if (std::find(loaded.begin(), loaded.end(), form) == loaded.end()) {
            continue;
        }
        if (!form->RunUnload(unloadMode)) {
            return false;
        }
        form->hide();
        form->MarkUnloaded();
    }
    return LoadedForms().empty();
}

SystemClose::SystemClose() {
    ++systemCloses;
}

SystemClose::~SystemClose() {
    --systemCloses;
}

bool SystemClose::InProgress() {
    return systemCloses > 0;
}

} // namespace forms
