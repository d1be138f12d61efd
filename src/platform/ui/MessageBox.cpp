/*
 * Routes each box to the installed service, or to the Qt one while the pointer is null.
 */
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>

#include "platform/ui/QtText.h"

IMessageBoxes& QtMessageBoxes(); // QtMessageBoxes.cpp

namespace {
// Looked up afresh for every box, so a change takes effect at once; the service must stay alive
// while it is installed.
IMessageBoxes* installed = nullptr;
}

IMessageBoxes& MessageBoxes() {
    return installed ? *installed : QtMessageBoxes();
}

void SetMessageBoxes(IMessageBoxes* boxes) {
    installed = boxes;
}

AnsiString ApplicationTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? AnsiString("Tesvarin") : fromQString(name);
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
