// The window framework's event dispatch: every event handler of a window runs through
// DispatchEvent, and an error that escapes it is shown in an error box; the window carries on.
#pragma once

#include <exception>
#include <utility>

#include "platform/core/Cp1252.h"

// The text the error box shows for an escaping error: its message, with "." appended when the
// last character's code is above that of '.'.
AnsiString EventExceptionText(const std::exception_ptr& error);

// Shows the error in a modal box (application title, error icon, one OK button). Never throws.
void HandleEventException(const std::exception_ptr& error) noexcept;

template <class F> void DispatchEvent(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        HandleEventException(std::current_exception());
    }
}
