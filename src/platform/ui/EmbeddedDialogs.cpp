#include "platform/ui/EmbeddedDialogs.h"

#include <QWidget>
#include <QWindow>

// Qt makes a dialog transient only for a top-level window: for one whose owner is embedded it
// falls back to its own client leader, and the window manager may then let the dialog hide behind
// the other program's window while it blocks ours.
void KeepAboveEmbeddingWindow(QWidget& dialog, const QWidget* owner) {
    QWindow* top = owner ? owner->window()->windowHandle() : nullptr;
    if (!top || !top->parent()) return;
    while (top->parent())
        top = top->parent();
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(top);
}
