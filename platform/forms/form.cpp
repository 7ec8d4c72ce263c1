#include "platform/forms/form.h"

#include "platform/forms/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <algorithm>
#include <optional>
#include <vector>

#if defined(VARNOKU_HAVE_XCB)
#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace forms {
namespace {

std::vector<Form*>& LoadedForms() {
    static std::vector<Form*> forms;
    return forms;
}

int systemCloses = 0;

#if defined(VARNOKU_HAVE_XCB)
// Where the X server has the window's client area now. Qt learns a new
// position from a later event than the new size, so during a maximise or a
// resize from the left its own idea of the position is still the old one.
std::optional<QPoint> ClientPositionOnX11(const QWidget& widget) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !widget.isVisible() ||
        widget.windowHandle() == nullptr) {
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
    const qreal ratio = widget.devicePixelRatioF();
    const QPoint position(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
    std::free(reply);
    return position;
}
#endif

} // namespace

Form::Form() : client_(new QWidget(this)) {
    setCentralWidget(client_);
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
    show();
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
    if (isVisible() && FrameMargins() != lastFrameMargins_) {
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
    Form_Resize();
}

QMargins Form::FrameMargins() const {
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QRect Form::OuterFrame() const {
    QRect frame = frameGeometry();
#if defined(VARNOKU_HAVE_XCB)
    // Only right after a change of size: at other times the X server can be
    // wrong where Qt is right. A window manager that animates minimising and
    // restoring (openbox does) moves the frame itself between the window's
    // place and its icon, and reports the window restored, even maximised
    // then normal then maximised again, while the frame is still on its way.
    // Qt's own position follows only the real moves.
    if (!positionFromX_) {
        return frame;
    }
    if (const std::optional<QPoint> client = ClientPositionOnX11(*this)) {
        const QMargins margins = FrameMargins();
        frame.moveTopLeft(*client - QPoint(margins.left(), margins.top()));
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
    return PixelsToTwipsX(this, frameGeometry().width());
}

void Form::SetLeft(double left) {
    // move() places the outer frame of a top-level window.
    move(TwipsToPixelsX(this, left), frameGeometry().y());
}

void Form::SetTop(double top) {
    move(frameGeometry().x(), TwipsToPixelsY(this, top));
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
