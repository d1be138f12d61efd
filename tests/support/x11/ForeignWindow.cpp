/*
 * Asks the X server directly, over a connection that shares nothing with Qt, so the answers show
 * the server's state and not what a toolkit believes. Requests that change something are only
 * queued by xcb, so they end with sync(), after which other clients can see the result. Queries
 * wait for their own reply, which the caller owns and frees; a null reply, as for a window that is
 * gone, becomes false, zero or an empty result.
 */
#include "support/x11/ForeignWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace tvtest {

ForeignWindow::ForeignWindow(const std::string& display, int width, int height) {
    int screenNumber = 0;
    FConnection = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect returns an object even when it fails, and that object still has to be released.
    // It is done here because the destructor does not run when a constructor throws.
    if (xcb_connection_has_error(FConnection)) {
        xcb_disconnect(FConnection);
        FConnection = nullptr;
        throw std::runtime_error("cannot connect to X display " + display);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    // The display name may choose a screen, as ":5.1" does; the roots are a list, so the loop
    // steps forward to that one.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t* screen = it.data;
    FWindow = xcb_generate_id(FConnection);
    // The values must follow the order of the mask bits, lowest first: the background pixel, then
    // the event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, 10, 10,
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(FConnection, FWindow);
    sync();
}

ForeignWindow::~ForeignWindow() {
    if (FConnection) xcb_disconnect(FConnection);
}

void ForeignWindow::resize(int width, int height) {
    const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(FConnection, FWindow, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

void ForeignWindow::destroy() {
    // FWindow keeps its number, so exists(id()) can be asked afterwards and answers false.
    xcb_destroy_window(FConnection, FWindow);
    sync();
}

uint32_t ForeignWindow::createPixmap() {
    const uint32_t pixmap = xcb_generate_id(FConnection);
    xcb_create_pixmap(FConnection, XCB_COPY_FROM_PARENT, pixmap, FWindow, 64, 64);
    sync();
    return pixmap;
}

bool ForeignWindow::exists(uint32_t window) const {
    xcb_generic_error_t* error = nullptr;
    auto* reply =
        xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, window), &error);
    std::free(error);
    const bool found = reply != nullptr;
    std::free(reply);
    return found;
}

XGeometry ForeignWindow::geometryOf(uint32_t window) const {
    XGeometry result;
    // With no reply the result keeps its defaults, all four zero.
    if (auto* reply = xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr)) {
        result = {reply->x, reply->y, reply->width, reply->height};
        std::free(reply);
    }
    return result;
}

uint32_t ForeignWindow::parentOf(uint32_t window) const {
    uint32_t parent = 0;
    if (auto* reply = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr)) {
        parent = reply->parent;
        std::free(reply);
    }
    return parent;
}

std::vector<uint32_t> ForeignWindow::childrenOf(uint32_t window) const {
    std::vector<uint32_t> children;
    if (auto* reply = xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, window), nullptr)) {
        const xcb_window_t* ids = xcb_query_tree_children(reply);
        // The ids lie inside the reply, so they are copied before it is freed.
        children.assign(ids, ids + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return children;
}

bool ForeignWindow::viewable(uint32_t window) const {
    bool result = false;
    if (auto* reply = xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, window), nullptr)) {
        // A mapped window under an unmapped ancestor is reported as unviewable, a state of its
        // own, and gives false.
        result = reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
    }
    return result;
}

uint32_t ForeignWindow::transientFor(uint32_t window) const {
    uint32_t owner = 0;
    const auto cookie =
        xcb_get_property(FConnection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    if (auto* reply = xcb_get_property_reply(FConnection, cookie, nullptr)) {
        // A missing property still gets a reply, with format 0 and no data, so both checks come
        // before the value is read.
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            owner = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    return owner;
}

uint32_t ForeignWindow::inputFocus() const {
    uint32_t focus = 0;
    if (auto* reply = xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr)) {
        // Not always a window: X uses 0 for no focus and 1 for focus that follows the pointer's
        // root.
        focus = reply->focus;
        std::free(reply);
    }
    return focus;
}

void ForeignWindow::sync() const {
    // A round trip: every request before it has been carried out.
    std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
}

} // namespace tvtest
