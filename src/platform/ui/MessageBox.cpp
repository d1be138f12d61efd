#include "platform/ui/MessageBox.h"

#include "platform/ui/UiDefaults.h"

namespace {
IMessageBoxes* installed = nullptr;
thread_local IMessageBoxes* installedForThread = nullptr;
} // namespace

IMessageBoxes& MessageBoxes() {
    if (installedForThread) return *installedForThread;
    return installed ? *installed : UiDefaults().MessageBoxes();
}

ScopedThreadMessageBoxes::ScopedThreadMessageBoxes(IMessageBoxes& boxes) : FPrevious(installedForThread) {
    installedForThread = &boxes;
}

ScopedThreadMessageBoxes::~ScopedThreadMessageBoxes() {
    installedForThread = FPrevious;
}

void SetMessageBoxes(IMessageBoxes* boxes) {
    installed = boxes;
}

AnsiString ApplicationTitle() {
    const AnsiString name = UiDefaults().ApplicationName();
    return name.empty() ? AnsiString("Tesvarin") : name;
}

void ShowInformationBox(const AnsiString& text) {
    // The escapes are the Windows-1252 bytes of "çã".
    MessageBoxes().Show("Informa\xE7\xE3o", text, TMsgIcon::Information);
}

void ShowErrorBox(const AnsiString& text) {
    MessageBoxes().Show("Erro", text, TMsgIcon::Error);
}

void ShowPlainMessage(const AnsiString& text) {
    MessageBoxes().Show(ApplicationTitle(), text, TMsgIcon::None);
}
