#include "viewer/workbench/WorkbenchUi.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>

#include "platform/ui/WaitCursor.h"

namespace {

class TQtWorkbenchUi : public IWorkbenchUi {
public:
    void SetClipboardText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
    int Exec(QDialog& dialog) override {
        const TArrowWhileWaiting arrow;
        return dialog.exec();
    }
};

IWorkbenchUi* installed = nullptr;

} // namespace

IWorkbenchUi& WorkbenchUi() {
    static TQtWorkbenchUi qt;
    return installed ? *installed : qt;
}

void SetWorkbenchUi(IWorkbenchUi* ui) {
    installed = ui;
}

int RecordingWorkbenchUi::Exec(QDialog& dialog) {
    Dialogs.push_back(&dialog);
    dialog.show();
    // The hook runs while the dialog is visible, and whatever it does to the dialog, ExecResult is
    // still what the caller gets.
    if (OnExec) OnExec(dialog);
    dialog.hide();
    return ExecResult;
}
