// Dialogs of a window that is embedded in another program's window (its native window has a
// parent window): the window manager is told to keep them above that program's window.
#pragma once

class QWidget;

// Makes the dialog transient for the top-level native window holding owner's window, when that
// window is embedded; otherwise nothing changes. Call before the dialog is shown.
void KeepAboveEmbeddingWindow(QWidget& dialog, const QWidget* owner);
