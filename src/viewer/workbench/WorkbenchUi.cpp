/*
 * Answers the workbench's requests to the desktop with Qt's own dialogs and clipboard, unless
 * another service has been installed. WorkbenchUi() reads the installed pointer at each call, so a
 * switch takes effect from the next call, while a reference taken earlier still names the earlier
 * service. The recording variant's Exec is here too; it shows a dialog without starting an event
 * loop.
 */
#include "viewer/workbench/WorkbenchUi.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"

namespace {

class TQtWorkbenchUi : public IWorkbenchUi {
public:
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override {
        const TArrowWhileWaiting arrow;
        // Qt's own overwrite question is turned off because ConfirmReplace asks it; otherwise the
        // user could be asked twice.
        return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    bool ConfirmReplace(QWidget* parent, const QString& path) override {
        const TArrowWhileWaiting arrow;
        QMessageBox box(QMessageBox::Question, toQString("Substituir arquivo"),
                        toQString("O arquivo \"") + path +
                            toQString("\" j\xE1 existe.\nDeseja substitu\xED-lo?"),
                        QMessageBox::Yes | QMessageBox::No, parent);
        // A path may hold characters such as <b> that Qt's automatic detection would render as
        // markup.
        box.setTextFormat(Qt::PlainText);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
        box.button(QMessageBox::No)->setText(toQString("N\xE3o"));
        // Enter on an untouched box keeps the existing file.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }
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
