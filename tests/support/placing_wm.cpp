// A window manager cut down to what the placement tests need: it draws no
// frames and puts every new window where it chooses as it maps it, centred
// on the screen; later requests to move or size a window it grants as asked.
//
//   placing_wm [--after-mapping]
//
// It moves the window before it maps it, as most window managers place a
// window, or with --after-mapping right after, as KWin without decorations
// does.
//
// Prints "ready" once it manages the display named by DISPLAY; exits 1 when
// it cannot (another window manager is running).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Grants a configure request as it was asked.
void Grant(xcb_connection_t* connection, const xcb_configure_request_event_t& request) {
    std::vector<std::uint32_t> values;
    std::uint16_t mask = 0;
    const auto add = [&](std::uint16_t bit, std::uint32_t value) {
        if ((request.value_mask & bit) != 0) {
            mask |= bit;
            values.push_back(value);
        }
    };
    // In the order of the bits, as the protocol wants them.
    add(XCB_CONFIG_WINDOW_X, static_cast<std::uint32_t>(request.x));
    add(XCB_CONFIG_WINDOW_Y, static_cast<std::uint32_t>(request.y));
    add(XCB_CONFIG_WINDOW_WIDTH, request.width);
    add(XCB_CONFIG_WINDOW_HEIGHT, request.height);
    add(XCB_CONFIG_WINDOW_BORDER_WIDTH, request.border_width);
    add(XCB_CONFIG_WINDOW_SIBLING, request.sibling);
    add(XCB_CONFIG_WINDOW_STACK_MODE, request.stack_mode);
    xcb_configure_window(connection, request.window, mask, values.data());
}

// Centres the window on the screen and maps it, in the order asked for.
void PlaceAndMap(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_window_t window,
                 bool afterMapping) {
    if (afterMapping) {
        xcb_map_window(connection, window);
        xcb_flush(connection);
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry != nullptr) {
        const std::uint32_t place[2] = {
            static_cast<std::uint32_t>((screen.width_in_pixels - geometry->width) / 2),
            static_cast<std::uint32_t>((screen.height_in_pixels - geometry->height) / 2)};
        std::free(geometry);
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    }
    if (!afterMapping) {
        xcb_map_window(connection, window);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const bool afterMapping = argc > 1 && std::strcmp(argv[1], "--after-mapping") == 0;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("placing_wm: cannot connect to the X server\n", stderr);
        return 1;
    }
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint32_t events =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, screen.root, XCB_CW_EVENT_MASK, &events));
    if (error != nullptr) {
        std::free(error);
        std::fputs("placing_wm: another window manager is running\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7F) {
        case XCB_MAP_REQUEST:
            PlaceAndMap(connection, screen,
                        reinterpret_cast<xcb_map_request_event_t*>(event)->window, afterMapping);
            break;
        case XCB_CONFIGURE_REQUEST:
            Grant(connection, *reinterpret_cast<xcb_configure_request_event_t*>(event));
            break;
        default:
            break;
        }
        std::free(event);
        xcb_flush(connection);
    }
    return 0;
}
