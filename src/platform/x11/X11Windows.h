// The X server's answers about a native window that is no widget of this process (a host window
// made with another toolkit): whether it exists and how large its client area is; and sending
// what Qt queued for the server. Asked on the connection of Qt's xcb platform; on any other
// platform there is no answer.
#pragma once

#include <QSize>

#include <cstdint>
#include <optional>

namespace x11 {

// Whether Qt draws on an X server (the xcb platform).
bool Available();
// The size of the window's client area (its inside, without border), or nothing when Qt runs on
// no X server or the X server has no window of that id that can hold a child window.
std::optional<QSize> ClientAreaOf(uintptr_t window);
// Whether the window and all its ancestors are mapped, so that it is on the screen and can take
// the keyboard focus.
bool IsViewable(uintptr_t window);
// Gives the window the keyboard focus (it goes back to the window's parent when the window goes
// away). The window must be viewable.
void GiveInputFocus(uintptr_t window);
// Sends the X server what Qt has queued for it (drawing included) now, as its event loop would
// next time round; off the xcb platform it does nothing.
void Flush();

} // namespace x11
