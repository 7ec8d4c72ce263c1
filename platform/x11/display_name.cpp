/*
 * Asks Qt's X11 native interface for its Xlib display and returns that display's name, or nullptr
 * when there is none.
 */
#include "platform/x11/display_name.h"

#include <QGuiApplication>
#include <X11/Xlib.h>

namespace platform::x11 {

const char* QtDisplayName() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) {
        return nullptr;
    }
    // The string belongs to the Xlib display, so it stays valid only while Qt keeps that display
    // open.
    return XDisplayString(x11->display());
}

} // namespace platform::x11
