#include "platform/x11/X11ParentWatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include "platform/x11/X11Windows.h"

namespace x11 {
namespace {

// Looks at the events of Qt's xcb connection for the destruction of one window; lives as long as
// its owner.
class TParentWatch : public QObject, public QAbstractNativeEventFilter {
public:
    TParentWatch(QObject* owner, xcb_window_t window, xcb_window_t parent, std::function<void()> gone)
        : QObject(owner), FWindow(window), FParent(parent), FGone(std::move(gone)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TParentWatch() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (FReported || type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        // The X server destroys a window's children with it, in the same request: when ours is
        // reported destroyed and the parent is gone as well, the host destroyed its window.
        if (destroyed->window != FWindow || ClientAreaOf(FParent)) return false;
        FReported = true;
        QTimer::singleShot(0, this, FGone);
        return false;
    }

private:
    const xcb_window_t FWindow, FParent;
    const std::function<void()> FGone;
    bool FReported = false;
};

} // namespace

void WatchParentDestroyed(QObject* owner, uintptr_t window, uintptr_t parent, std::function<void()> gone) {
    if (!Available() || !owner || window == 0 || window > UINT32_MAX || parent == 0 || parent > UINT32_MAX)
        return;
    new TParentWatch(owner, static_cast<xcb_window_t>(window), static_cast<xcb_window_t>(parent),
                     std::move(gone));
}

} // namespace x11
