#include "platform/forms/form.h"

#include "platform/forms/twips.h"
#include "platform/window_frames.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <vector>

namespace forms {
namespace {

std::vector<Form*>& LoadedForms() {
    static std::vector<Form*> forms;
    return forms;
}

int systemCloses = 0;

platform::WindowFrames& Frames() {
    return platform::WindowFrames::Current();
}

} // namespace

void Form::WindowChanged(WId window, platform::WindowChange change) {
    for (Form* form : LoadedForms()) {
        if (form->windowHandle() == nullptr || form->winId() != window) {
            continue;
        }
        if (change == platform::WindowChange::Mapped) {
            // At once: the place to take is where the window stands as it
            // is first shown on the screen, before anyone can move it.
            // (Handling it may load forms, so the loop ends here.)
            if (!form->exposed_) {
                form->Exposed();
            }
            break;
        }
        // After Qt has handled the event and knows the new geometry.
        const auto handler = change == platform::WindowChange::FrameExtents
                                 ? &Form::FrameExtentsChanged
                                 : &Form::DeviceGeometryChanged;
        QMetaObject::invokeMethod(
            form, [form, handler] { (form->*handler)(); }, Qt::QueuedConnection);
    }
}

Form::Form() : client_(new QWidget(this)) {
    setCentralWidget(client_);
    // QMainWindow follows the mouse for the cursor over its dock widgets'
    // separators. The forms have none, and it would turn every mouse move
    // over the window into one more event through the window and the menu
    // bar's filter.
    setAttribute(Qt::WA_Hover, false);
    if (Frames().TellsChanges()) {
        Frames().Watch(&Form::WindowChanged);
    }
}

void Form::FrameExtentsChanged() {
    const std::optional<QMargins> extents = Frames().AnnouncedMargins(*this);
    if (!extents || !resizeSeen_ || !isVisible() || isMinimized() ||
        *extents == lastFrameMargins_) {
        return;
    }
    const QScopedValueRollback<bool> fromX(positionFromX_, true);
    RaiseResize();
}

bool Form::AwaitsPlacement() const {
    return Frames().TellsChanges() && !exposed_;
}

void Form::Exposed() {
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
}

void Form::DeviceGeometryChanged() {
    const std::optional<QSize> deviceSize = Frames().DeviceSize(*this);
    // A change Qt sees too comes with its own resize event.
    if (!deviceSize || !isVisible() || isMinimized() || size() != lastSize_ ||
        *deviceSize == lastDeviceSize_) {
        return;
    }
    const QScopedValueRollback<bool> fromX(positionFromX_, true);
    RaiseResize();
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
        Frames().DescribeToolWindow(*this);
    }
    if (!event->spontaneous() && !resizeSeen_) {
        RaiseResize();
    }
}

void Form::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    frameFromX_.reset();
    if (isVisible()) {
        // Qt learns the position that goes with the new size one event later.
        const QScopedValueRollback<bool> fromX(positionFromX_, !isMinimized());
        RaiseResize();
    }
}

void Form::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    frameFromX_.reset();
    // The window manager adds its frame after the window is first shown, and
    // may change it on maximise: the outer size changes without a resize.
    // Until the window is mapped, a move is the window manager placing it.
    if (isVisible() && (Frames().Margins(*this) != lastFrameMargins_ || AwaitsPlacement())) {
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
    // The user works in the window it accompanies, which stays the active
    // one: its tooltips show all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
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
    lastFrameMargins_ = Frames().Margins(*this);
    if (positionFromX_) {
        if (const std::optional<QMargins> extents = Frames().AnnouncedMargins(*this)) {
            lastFrameMargins_ = *extents;
        }
    }
    lastSize_ = size();
    if (const std::optional<QSize> deviceSize = Frames().DeviceSize(*this)) {
        lastDeviceSize_ = *deviceSize;
    }
    // Asked afresh for each change, and not kept past it.
    frameFromX_.reset();
    Form_Resize();
    frameFromX_.reset();
}

QRectF Form::OuterFrame() const {
    // Only right after a change of size is the window's place taken from the
    // X server: at other times the X server can be wrong where Qt is right.
    // A window manager that animates minimising and restoring (openbox does)
    // moves the frame itself between the window's place and its icon, and
    // reports the window restored, even maximised then normal then maximised
    // again, while the frame is still on its way. Qt's own position follows
    // only the real moves.
    if (!positionFromX_) {
        return Frames().OuterFrame(*this, false);
    }
    if (!frameFromX_) {
        frameFromX_ = Frames().OuterFrame(*this, true);
    }
    return *frameFromX_;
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
    Frames().Move(*this, frame);
    // Moved from within Form_Resize: the X server is asked again.
    frameFromX_.reset();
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
    frameFromX_.reset();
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
