#include "platform/ui/MessageBox.h"

#include "platform/ui/UiDefaults.h"

namespace {
IMessageBoxes* installed = nullptr;
}

IMessageBoxes& MessageBoxes() {
    return installed ? *installed : UiDefaults().MessageBoxes();
}

void SetMessageBoxes(IMessageBoxes* boxes) {
    installed = boxes;
}

AnsiString ApplicationTitle() {
    const AnsiString name = UiDefaults().ApplicationName();
    return name.empty() ? AnsiString("Tesvarin") : name;
}

void ShowInformationBox(const AnsiString& text) {
    MessageBoxes().Show("Informa\xE7\xE3o", text, TMsgIcon::Information);
}

void ShowErrorBox(const AnsiString& text) {
    MessageBoxes().Show("Erro", text, TMsgIcon::Error);
}

void ShowPlainMessage(const AnsiString& text) {
    MessageBoxes().Show(ApplicationTitle(), text, TMsgIcon::None);
}
