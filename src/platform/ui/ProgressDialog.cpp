#include "platform/ui/ProgressDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressDialog>

#include <memory>

#include "platform/ui/WaitCursor.h"

namespace {

constexpr int kShowAfterMs = 1000;
constexpr qint64 kStepEveryMs = 50;
constexpr int kBarMaximum = 10000;

class TQtProgressDialog : public IProgressDialog {
public:
    void Begin(QWidget* parent, const QString& label, uint64_t total, const QString& unit) override {
        FLabel = label;
        FUnit = unit;
        FTotal = total;
        // Without a window named, over the one the user is working in.
        if (!parent) parent = QApplication::activeWindow();
        FDialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancelar"), 0,
                                                    total ? kBarMaximum : 0, parent);
        FDialog->setWindowTitle(QStringLiteral("Aguarde"));
        // The list being worked on stays as it is: nothing else in the window takes a click.
        FDialog->setWindowModality(Qt::ApplicationModal);
        FDialog->setMinimumDuration(kShowAfterMs);
        FDialog->setAutoClose(false);
        FDialog->setAutoReset(false);
        FDialog->setValue(0);
        FSince.start();
    }
    bool Step(uint64_t done) override {
        if (!FDialog) return true;
        if (FSince.isValid() && FSince.elapsed() < kStepEveryMs) return !FDialog->wasCanceled();
        FSince.restart();
        const QLocale locale;
        QString text = FLabel + QLatin1Char('\n') + locale.toString(static_cast<qulonglong>(done));
        if (FTotal) text += QStringLiteral(" de ") + locale.toString(static_cast<qulonglong>(FTotal));
        text += QLatin1Char(' ') + FUnit;
        FDialog->setLabelText(text);
        if (FTotal)
            FDialog->setValue(static_cast<int>(std::min<uint64_t>(done, FTotal) * kBarMaximum / FTotal));
        if (FDialog->isVisible() && !FArrow) FArrow = std::make_unique<TArrowWhileWaiting>();
        // Paints the window and the dialog and takes a click on Cancelar.
        QCoreApplication::processEvents();
        return !FDialog->wasCanceled();
    }
    void End() override {
        FArrow.reset();
        FDialog.reset();
    }

private:
    std::unique_ptr<QProgressDialog> FDialog;
    std::unique_ptr<TArrowWhileWaiting> FArrow;
    QElapsedTimer FSince;
    QString FLabel, FUnit;
    uint64_t FTotal = 0;
};

IProgressDialog* installed = nullptr;

} // namespace

IProgressDialog& ProgressDialog() {
    static TQtProgressDialog qt;
    return installed ? *installed : qt;
}

void SetProgressDialog(IProgressDialog* dialog) {
    installed = dialog;
}

TProgressScope::TProgressScope(QWidget* parent, const QString& label, uint64_t total, const QString& unit) {
    ProgressDialog().Begin(parent, label, total, unit);
}

TProgressScope::~TProgressScope() {
    ProgressDialog().End();
}

TProgressFn TProgressScope::Callback() const {
    return [](uint64_t done, uint64_t) { return ProgressDialog().Step(done); };
}

void RecordingProgressDialog::Begin(QWidget*, const QString& label, uint64_t total, const QString& unit) {
    Runs.push_back({label, total, unit, {}, false, false});
}

bool RecordingProgressDialog::Step(uint64_t done) {
    if (Runs.empty()) return true;
    TRun& run = Runs.back();
    run.Steps.push_back(done);
    QCoreApplication::processEvents();
    if (CancelAt && done >= *CancelAt) run.Cancelled = true;
    return !run.Cancelled;
}

void RecordingProgressDialog::End() {
    if (!Runs.empty()) Runs.back().Ended = true;
}
