// Stand-in for the window framework services (Qt text conversion, message boxes, event
// dispatch) until the shared ones are available; the widgets and the window use only these.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

#include "platform/core/Cp1252.h"

namespace uiseam {

QString toQString(const AnsiString& text);
AnsiString fromQString(const QString& text);

enum class TMsgIcon { None, Information, Error, Warning };
// Where message boxes go; tests replace it. By default a modal Qt box with one OK button.
using TBoxSink = std::function<void(const AnsiString& title, const AnsiString& text, TMsgIcon icon)>;
TBoxSink& BoxSink();

void ShowInformationBox(const AnsiString& text);
// Shows the message of an error that escaped an event handler in the framework's error box.
void HandleEventException(std::exception_ptr error);

template <class F> void DispatchEvent(F&& handler) {
    try {
        std::forward<F>(handler)();
    } catch (...) {
        HandleEventException(std::current_exception());
    }
}

} // namespace uiseam
