#include "platform/ui/PaintWhileBlocked.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/BlockingCall.h"
#include "platform/x11/X11Windows.h"

namespace {

// A call that answers within this time costs no repaint.
constexpr std::chrono::milliseconds kRepaintEvery{100};

bool onGuiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Every visible widget is painted again and put on the screen: each is marked for painting (a
// window's repaint alone leaves out the children of a native child window, a plug-in's window
// embedded in its host's), then every window paints what is marked at once.
void repaintWindows() {
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        if (widget->isVisible()) widget->update();
    for (QWidget* widget : widgets)
        if (widget->isWindow() && widget->isVisible()) widget->repaint();
    // Nothing else goes round the event loop that would send the drawing to the X server.
    x11::Flush();
}

} // namespace

void RunKeepingWindowsPainted(const std::function<void()>& call) {
    static bool waiting = false; // GUI thread only
    if (waiting || !onGuiThread()) {
        call();
        return;
    }
    waiting = true;
    struct TDone {
        ~TDone() { waiting = false; }
    } done;

    std::mutex lock;
    std::condition_variable finished;
    bool over = false;
    std::exception_ptr error;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> guard(lock);
            over = true;
            finished.notify_one();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the call runs here, the windows as they are.
        call();
        return;
    }
    {
        std::unique_lock<std::mutex> guard(lock);
        while (!finished.wait_for(guard, kRepaintEvery, [&] { return over; })) {
            guard.unlock();
            try {
                repaintWindows();
            } catch (...) {
                // A window that cannot be painted now is painted once the call is over; the
                // worker is waited for whatever happens.
            }
            guard.lock();
        }
    }
    worker.join();
    if (error) std::rethrow_exception(error);
}

void InstallPaintWhileBlocked() {
    SetBlockingRunner(&RunKeepingWindowsPainted);
}
