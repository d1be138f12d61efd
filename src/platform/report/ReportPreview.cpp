#include "platform/report/ReportPreview.h"

#include <QMessageBox>

#include "platform/report/PreviewWindow.h"

namespace report {
namespace {

class TQtReportPreview : public IReportPreview {
public:
    void ShowModal(std::shared_ptr<const TPreparedReport> pages) override {
        TReportPreviewWindow window(std::move(pages));
        window.setWindowState(Qt::WindowMaximized);
        window.exec();
    }
};

} // namespace

std::unique_ptr<IReportPreview> CreateQtReportPreview() { return std::make_unique<TQtReportPreview>(); }

void ShowReportErrorBox(const AnsiString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), QString::fromStdU16String(cp1252::toUtf16(text)),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace report
