// What the window's workbench asks of the desktop -- the clipboard, running a dialog -- behind an
// interface so that tests run headless and answer for the user (its save dialogs go through
// IFileDialogs). In the product the installed service is the Qt one.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

class IWorkbenchUi {
public:
    virtual ~IWorkbenchUi() = default;
    virtual void SetClipboardText(const QString& text) = 0;
    // Runs the dialog modally and gives its result.
    virtual int Exec(QDialog& dialog) = 0;
};

// The installed service; the Qt one unless another was installed.
IWorkbenchUi& WorkbenchUi();
// Installs a service (not owned); nullptr restores the Qt one.
void SetWorkbenchUi(IWorkbenchUi* ui);

// Answers as told and remembers what was asked; never blocks. Exec shows the dialog without
// waiting, calls OnExec and gives ExecResult.
class RecordingWorkbenchUi : public IWorkbenchUi {
public:
    QString Clipboard;
    std::vector<QDialog*> Dialogs; // dialogs run (alive only while Exec runs)
    std::function<void(QDialog&)> OnExec;
    int ExecResult = 0;

    void SetClipboardText(const QString& text) override { Clipboard = text; }
    int Exec(QDialog& dialog) override;
};

// Installs a service for the lifetime of the guard and then puts the previous one back.
class ScopedWorkbenchUi {
public:
    explicit ScopedWorkbenchUi(IWorkbenchUi& ui) : FPrevious(&WorkbenchUi()) { SetWorkbenchUi(&ui); }
    ~ScopedWorkbenchUi() { SetWorkbenchUi(FPrevious); }
    ScopedWorkbenchUi(const ScopedWorkbenchUi&) = delete;
    ScopedWorkbenchUi& operator=(const ScopedWorkbenchUi&) = delete;

private:
    IWorkbenchUi* FPrevious;
};
