// A window of another toolkit, as a host not written with Qt gives its plug-ins: a plain xcb
// window on a connection of its own, with the questions a test asks the X server about windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace tvtest {

struct XGeometry {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const XGeometry&) const = default;
};

class ForeignWindow {
public:
    // Connects to the display and makes a mapped top-level window of the given size.
    // Throws std::runtime_error when the display cannot be reached.
    ForeignWindow(const std::string& display, int width, int height);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    uint32_t id() const { return FWindow; }
    // Resizes the window and waits until the server has done it.
    void resize(int width, int height);
    // Destroys the window (the id then names no window).
    void destroy();
    // A pixmap on the same screen: a drawable that is no window.
    uint32_t createPixmap();

    // What the X server says of any window: its geometry relative to its parent (nothing when
    // the window does not exist), its parent and its children.
    bool exists(uint32_t window) const;
    XGeometry geometryOf(uint32_t window) const;
    uint32_t parentOf(uint32_t window) const;
    std::vector<uint32_t> childrenOf(uint32_t window) const;
    // The window named by the window's WM_TRANSIENT_FOR property (0 when it has none).
    uint32_t transientFor(uint32_t window) const;
    // The window that has the keyboard focus.
    uint32_t inputFocus() const;
    // Whether the window is mapped and every ancestor up to the root is mapped.
    bool viewable(uint32_t window) const;

private:
    void sync() const;

    xcb_connection_t* FConnection = nullptr;
    uint32_t FWindow = 0;
};

} // namespace tvtest
