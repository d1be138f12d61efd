/*
 * Shows prepared pages in a maximised window that lives only for the duration of the call: it
 * takes over the shared pointer to the pages and runs modally until it is closed.
 */
#include "platform/report/ReportPreview.h"

#include <QApplication>

#include "platform/report/PreviewWindow.h"
#include "platform/ui/EmbeddedDialogs.h"

namespace report {
namespace {

class TQtReportPreview : public IReportPreview {
public:
    void ShowModal(std::shared_ptr<const TPreparedReport> pages) override {
        TReportPreviewWindow window(std::move(pages));
        window.setWindowState(Qt::WindowMaximized);
        KeepAboveEmbeddingWindow(window, QApplication::activeWindow());
        window.exec();
    }
};

} // namespace

std::unique_ptr<IReportPreview> CreateQtReportPreview() {
    return std::make_unique<TQtReportPreview>();
}

} // namespace report
