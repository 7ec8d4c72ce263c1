/*
 * Tells whether an X server answers at the given display name by opening an XCB connection to it
 * and closing it straight away.
 */
#include "platform/display_answers.h"

#include <xcb/xcb.h>

namespace platform {

bool X11DisplayAnswers(const QByteArray& display) {
    if (display.isEmpty()) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    // xcb_connect hands back a connection object even when connecting fails, so it is disconnected
    // on both outcomes.
    xcb_disconnect(connection);
    return answers;
}

} // namespace platform
