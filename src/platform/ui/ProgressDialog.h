// The dialog that long work in the window shows: rows done of the total and Cancelar, while the
// window goes on repainting. Behind an interface so that tests run headless (a recorder that
// answers as told); in the product it is a QProgressDialog that shows itself when the work
// takes over a second.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Progress.h"

class QWidget;

class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;
    // Work on total rows (0: not known) starts; label says what it is, unit what it counts
    // ("linhas", "páginas").
    virtual void Begin(QWidget* parent, const QString& label, uint64_t total, const QString& unit) = 0;
    // Rows done: shows them, lets pending events run (paint, a click on Cancelar). False once the
    // user cancelled.
    virtual bool Step(uint64_t done) = 0;
    // The work ended; the dialog goes.
    virtual void End() = 0;
};

// The installed service; the Qt one unless another was installed.
IProgressDialog& ProgressDialog();
// Installs a service (not owned); nullptr restores the Qt one.
void SetProgressDialog(IProgressDialog* dialog);

// The installed dialog for the lifetime of the scope, and the callback long work takes.
class TProgressScope {
public:
    TProgressScope(QWidget* parent, const QString& label, uint64_t total,
                   const QString& unit = QStringLiteral("linhas"));
    ~TProgressScope();
    TProgressScope(const TProgressScope&) = delete;
    TProgressScope& operator=(const TProgressScope&) = delete;

    // Calls Step with the rows done, whatever total the work gives.
    TProgressFn Callback() const;
};

// Remembers what it was shown and cancels when told; lets pending events run at every step.
class RecordingProgressDialog : public IProgressDialog {
public:
    struct TRun {
        QString Label;
        uint64_t Total = 0;
        QString Unit;
        std::vector<uint64_t> Steps;
        bool Ended = false;
        bool Cancelled = false;
    };
    std::vector<TRun> Runs;
    // Answers false at the first step with at least these rows done.
    std::optional<uint64_t> CancelAt;

    void Begin(QWidget*, const QString& label, uint64_t total, const QString& unit) override;
    bool Step(uint64_t done) override;
    void End() override;
};

// Installs a service for the lifetime of the guard and then puts the previous one back.
class ScopedProgressDialog {
public:
    explicit ScopedProgressDialog(IProgressDialog& dialog) : FPrevious(&ProgressDialog()) {
        SetProgressDialog(&dialog);
    }
    ~ScopedProgressDialog() { SetProgressDialog(FPrevious); }
    ScopedProgressDialog(const ScopedProgressDialog&) = delete;
    ScopedProgressDialog& operator=(const ScopedProgressDialog&) = delete;

private:
    IProgressDialog* FPrevious;
};
