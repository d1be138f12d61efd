#include "platform/x11/X11Windows.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace x11 {
namespace {

xcb_connection_t* connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct TFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using TReply = std::unique_ptr<T, TFree>;

} // namespace

bool Available() {
    return connection() != nullptr;
}

std::optional<QSize> ClientAreaOf(uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == 0 || window > UINT32_MAX) return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window);
    // Both questions go out before either answer is awaited: one round trip. An id that names
    // no window, or a drawable that is no window (a pixmap), is answered with an error, which
    // comes back here and not to Qt's event queue.
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(c, id);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, id);
    xcb_generic_error_t* error = nullptr;
    TReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, &error));
    std::free(error);
    error = nullptr;
    TReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
    std::free(error);
    // An input-only window cannot hold a window that shows something.
    if (!attributes || !geometry || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) return std::nullopt;
    return QSize(geometry->width, geometry->height);
}

bool IsViewable(uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == 0 || window > UINT32_MAX) return false;
    xcb_generic_error_t* error = nullptr;
    TReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), &error));
    std::free(error);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void GiveInputFocus(uintptr_t window) {
    xcb_connection_t* c = connection();
    if (!c || window == 0 || window > UINT32_MAX) return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window), XCB_CURRENT_TIME);
    xcb_flush(c);
}

void Flush() {
    if (xcb_connection_t* c = connection()) xcb_flush(c);
}

} // namespace x11
