// Tells when the X server has destroyed the foreign window that holds one of our windows (the
// host made it with another toolkit and destroyed it, ours with it), on Qt's xcb connection.
#pragma once

#include <cstdint>
#include <functional>

class QObject;

namespace x11 {

// Calls gone() once, from the event loop, after the X server destroyed window together with
// parent, the foreign window holding it. Qt destroying window on its own is not reported. The
// watch ends with owner. Nothing is watched when Qt runs on no X server.
void WatchParentDestroyed(QObject* owner, uintptr_t window, uintptr_t parent, std::function<void()> gone);

} // namespace x11
