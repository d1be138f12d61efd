#include "plugin/ForeignHostWindow.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoopLocker>
#include <QWindow>

#include "platform/core/Exception.h"
#include "platform/x11/X11ParentWatch.h"
#include "platform/x11/X11Windows.h"
#include "viewer/form/FormPrincipal.h"

namespace {

// What Qt's quitting rules make of a window whose native window has a parent window that Qt did
// not make, while it is open:
// - Qt counts it as a top-level widget, since it has no parent widget. When the application is
//   asked to quit, Qt closes every visible top-level widget through its native window, and one
//   with a parent window refuses to be closed that way, so the quit was dropped and the host
//   never left its event loop. The window is closed as a widget first, as the host's close
//   request would (the window's close handler runs); only a window that stays open keeps the
//   application from quitting.
// - Qt does not count it among the windows on the screen. A host with no Qt window of its own
//   quit as soon as any other window of ours (a message box) closed. An event loop locker keeps
//   such automatic quits away while the window is open; letting it go ends nothing by itself.
class TQuitRules : public QObject {
public:
    explicit TQuitRules(QWidget* window) : QObject(window), FWindow(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TQuitRules() override {
        // Without the quit lock for a moment, so that letting the locker go posts no quit.
        const bool quitLock = QCoreApplication::isQuitLockEnabled();
        QCoreApplication::setQuitLockEnabled(false);
        FKeepRunning.reset();
        QCoreApplication::setQuitLockEnabled(quitLock);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
        if (!FWindow->isVisible() || FWindow->close()) return false;
        event->ignore();
        return true;
    }

private:
    QWidget* FWindow;
    std::optional<QEventLoopLocker> FKeepRunning{std::in_place};
};

} // namespace

bool ForeignHostWindowsAvailable() {
    return x11::Available();
}

TFormPrincipal* EmbedInForeignWindow(uintptr_t parentWindow) {
    // Qt takes any id for a foreign window; one that names no window on the X server would leave
    // ours a top-level window of its own.
    const std::optional<QSize> area = x11::ClientAreaOf(parentWindow);
    if (!area) throw Exception("Janela do host inv\xE1lida");
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(parentWindow));
    if (!foreign) throw Exception("Janela do host inv\xE1lida");
    auto* form = new TFormPrincipal(nullptr);
    form->winId();
    form->windowHandle()->setParent(foreign);
    QObject::connect(form, &QObject::destroyed, foreign, &QObject::deleteLater);
    new TQuitRules(form);
    // A host that destroys its window destroys ours with it on the X server; the window then
    // closes as on the host's close request, so that the database is let go and the host hears
    // of the close, instead of living on unseen.
    x11::WatchParentDestroyed(form, form->winId(), parentWindow, [form] { form->close(); });
    form->setGeometry(QRect(QPoint(0, 0), *area));
    form->show();
    // A child window of a window that Qt did not make gets no keyboard focus by itself (Qt would
    // only mark it active, the X server's focus staying where it was): the window takes it, so
    // that typing goes to the code box as in a host widget. A host window that is not on the
    // screen cannot give it.
    if (x11::IsViewable(parentWindow)) x11::GiveInputFocus(form->winId());
    return form;
}

std::optional<QRect> ForeignClientAreaOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->parent()) return std::nullopt;
    const std::optional<QSize> area = x11::ClientAreaOf(handle->parent()->winId());
    if (!area) return std::nullopt;
    return QRect(QPoint(0, 0), *area);
}
