// The window inside a host window of another toolkit, on the X server: a native window that is
// no widget of this process. The X server gives its size; Qt's quit closes the window first.
#pragma once

#include <QRect>

#include <cstdint>
#include <optional>

class QWidget;
class TFormPrincipal;

// Whether foreign host windows can be used at all (Qt draws on an X server).
bool ForeignHostWindowsAvailable();
// A visible TFormPrincipal filling the client area of the foreign window. Throws Exception
// "Janela do host inválida" when the X server has no such window; nothing is created then.
TFormPrincipal* EmbedInForeignWindow(uintptr_t parentWindow);
// The client area of the foreign window holding the window, as the X server has it now; nothing
// when the window is in no foreign window or that window is gone.
std::optional<QRect> ForeignClientAreaOf(const QWidget* window);
