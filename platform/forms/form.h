#pragma once

// A top-level window with the life cycle the program's windows rely on:
// loaded once on first use, shown modeless and without owner, asked before
// it unloads, told when it is sized, and measured in twips.

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
enum class WindowChange : int;
}

namespace forms {

// Why a form is being unloaded, as Form_QueryUnload is told.
inline constexpr int kUnloadByUser = 0; // close button, system menu, Alt+F4
inline constexpr int kUnloadByCode = 1; // the program's own Unload()
// The system closes the program: the desktop session ends, the program is
// asked to quit, or it is sent a termination signal.
inline constexpr int kUnloadBySystem = 2;

class Form : public QMainWindow {
    Q_OBJECT

public:
    Form();
    ~Form() override;

    // Runs Form_Load the first time; later calls do nothing.
    void Load();
    bool IsLoaded() const { return loaded_; }

    // Loads the form if needed and shows it, modeless and without owner.
    void Show();

    // The program's own unload: Form_QueryUnload with kUnloadByCode, then
    // Form_Unload; either may cancel. Returns true once the form is unloaded.
    // The program ends when its last loaded form is unloaded.
    bool Unload();

    // The outer frame as the window manager draws it, in twips. Where the
    // window system tells (X11), exact to the screen's device pixel at any
    // scale, so one window placed at another's Left() + Width() touches it.
    double Left() const;
    double Top() const;
    double Width() const;
    void SetLeft(double left);
    void SetTop(double top);
    // Places the outer frame's top left corner, both at once.
    void Move(double left, double top);

    // The client area (below the menu bar), in twips.
    double ScaleWidth() const;
    double ScaleHeight() const;

    // Sizes the window so that its client area is width x height twips;
    // a fixed size also keeps the user from resizing it.
    void SetClientSize(double width, double height, bool fixed);

    // Whether the user may minimise the window. Without it the window asks
    // for no minimise button and, should the window manager offer one anyway,
    // comes straight back whenever it is minimised.
    void SetMinButton(bool enabled);

    // A fixed tool-window frame: a thin title bar with a close button only,
    // no resizing, no minimise or maximise button, no icon and no task bar
    // entry. On X11 the window manager is told each of these as it can be
    // told: the window type, the Motif hints for the frame's buttons and
    // functions, and _NET_WM_STATE_SKIP_TASKBAR; the window carries no
    // _NET_WM_ICON (some window managers, openbox among them, then show an
    // icon of their own).
    void SetFixedToolWindow();

    // This form stays beside `owner`, placed there by the program. Where
    // the window system does not let a program place its windows (Wayland),
    // it becomes a transient child of `owner` instead, so the compositor
    // keeps it above and with its owner; the compositor hears of a window's
    // parent only as the window is first shown, and only of a parent already
    // shown, so there a Show() of this form before its owner is shown waits
    // and shows it right after the owner. Elsewhere it keeps no owner.
    void SetCompanionOf(Form& owner);

    // The parent of the form's controls, filling the client area.
    QWidget* Client() const { return client_; }

protected:
    // Handlers for the derived window; each does nothing unless overridden.
    virtual void Form_Load() {}
    // After every change of size or window state, when the form is first
    // shown, when the window manager's frame around it changes, and where
    // the window system tells (X11), once more when the window is first
    // mapped, from where the window manager has put it.
    virtual void Form_Resize() {}
    // A nonzero Cancel keeps the form loaded.
    virtual void Form_QueryUnload(int& /*Cancel*/, int /*UnloadMode*/) {}
    virtual void Form_Unload(int& /*Cancel*/) {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend void EndAllForms();
    friend bool UnloadAllForms(int unloadMode);

    bool RunUnload(int unloadMode);
    void MarkUnloaded();
    void RaiseResize();
    // The outer frame in device-independent pixels; while a change of size
    // is being handled, where the window system has it now.
    QRectF OuterFrame() const;

    QWidget* client_;
    // Where this form is a transient child (Wayland): its owner, and the
    // forms it owns.
    QPointer<Form> owner_;
    std::vector<QPointer<Form>> companions_;
    bool showWithOwner_ = false; // Show() waits for the owner's
    bool loaded_ = false;
    bool resizeSeen_ = false;
    bool ended_ = false; // stopped by EndAllForms: closes without asking
    bool minButton_ = true;
    bool toolWindow_ = false;
    bool positionFromX_ = false; // see resizeEvent
    // The outer frame the X server gave while one change of size is being
    // handled: Form_Resize reads Left, Top and Width, and each would
    // otherwise ask the X server again (two round trips each).
    mutable std::optional<QRectF> frameFromX_;
    // Mapped since shown, and placed from where the window manager put it
    // then (X11); until then every move counts as a change of size.
    bool exposed_ = false;
    QMargins lastFrameMargins_;
    // The size in device pixels at the last Form_Resize (X11): at a scale
    // such as 1.5 it can change by a pixel without Qt's size changing.
    QSize lastDeviceSize_;
    QSize lastSize_;

    // What the window system tells of a form's window (X11).
    static void WindowChanged(WId window, platform::WindowChange change);
    void DeviceGeometryChanged();
    void FrameExtentsChanged();
    // The window's first expose after it is shown (X11).
    void Exposed();
    // Shown but not yet mapped where the window manager tells (X11).
    bool AwaitsPlacement() const;
};

// Hides every loaded form at once, running none of their handlers.
void EndAllForms();

// Unloads every loaded form, in the order they were loaded: each is asked
// with `unloadMode` and then unloaded, so the start-up form goes first and
// can still read the forms it owns, which it unloads itself. Stops at the
// first form that keeps itself loaded and returns false; true once no form
// is loaded (the program then ends).
bool UnloadAllForms(int unloadMode);

// While one of these lives, the system is closing the program: a close of
// any form that the program did not start itself unloads all forms at once,
// as UnloadAllForms(kUnloadBySystem) does, whichever window is closed first.
class SystemClose {
public:
    SystemClose();
    ~SystemClose();
    SystemClose(const SystemClose&) = delete;
    SystemClose& operator=(const SystemClose&) = delete;

    static bool InProgress();
};

// A form created and loaded the first time it is touched, like a window the
// program refers to by name; touched after its unload, it is made afresh.
template <class T> class LazyForm {
public:
    explicit LazyForm(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

    T& Get() {
        if (!form_ || !form_->IsLoaded()) {
            if (form_) {
                // The old window may be on the call stack right now.
                form_.release()->deleteLater();
            }
            form_ = make_();
            form_->Load();
        }
        return *form_;
    }
    T& operator*() { return Get(); }
    T* operator->() { return &Get(); }

    // Whether the form exists and is loaded, without loading it.
    bool IsLoaded() const { return form_ && form_->IsLoaded(); }

private:
    std::function<std::unique_ptr<T>()> make_;
    std::unique_ptr<T> form_;
};

} // namespace forms
