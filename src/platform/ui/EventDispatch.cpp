#include "platform/ui/EventDispatch.h"

#include "platform/core/Exception.h"
#include "platform/core/Progress.h"
#include "platform/ui/MessageBox.h"

AnsiString EventExceptionText(const std::exception_ptr& error) {
    AnsiString text;
    try {
        if (error) std::rethrow_exception(error);
        text = "Erro desconhecido";
    } catch (const Exception& e) {
        text = e.Message();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Erro desconhecido";
    }
    // The unsigned comparison makes accented Windows-1252 letters count as above '.'. "Falha"
    // becomes "Falha.", while a final "." or "!" stays as it is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

void HandleEventException(const std::exception_ptr& error) noexcept {
    // Work the user cancelled ends quietly.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ECancelled&) {
        return;
    } catch (...) {
    }
    try {
        MessageBoxes().Show(ApplicationTitle(), EventExceptionText(error), TMsgIcon::Error);
    } catch (...) {
        // Nothing more can be told; the window goes on with the next event.
    }
}
