#include "platform/forms/form.h"

#include "platform/forms/twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <algorithm>
#include <vector>

namespace forms {
namespace {

std::vector<Form*>& LoadedForms() {
    static std::vector<Form*> forms;
    return forms;
}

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
    if (event->type() == QEvent::WindowStateChange && isVisible()) {
        RaiseResize();
    }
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

double Form::Left() const {
    return PixelsToTwipsX(this, frameGeometry().x());
}

double Form::Top() const {
    return PixelsToTwipsY(this, frameGeometry().y());
}

double Form::Width() const {
    return PixelsToTwipsX(this, frameGeometry().width());
}

double Form::Height() const {
    return PixelsToTwipsY(this, frameGeometry().height());
}

void Form::SetLeft(double left) {
    // move() places the outer frame of a top-level window.
    move(TwipsToPixelsX(this, left), frameGeometry().y());
}

void Form::SetTop(double top) {
    move(frameGeometry().x(), TwipsToPixelsY(this, top));
}

void Form::SetWidth(double width) {
    const QMargins margins = FrameMargins();
    resize(TwipsToPixelsX(this, width) - margins.left() - margins.right(), height());
}

void Form::SetHeight(double height) {
    const QMargins margins = FrameMargins();
    resize(width(), TwipsToPixelsY(this, height) - margins.top() - margins.bottom());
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

} // namespace forms
