#include "platform/report/ReportPrinting.h"

#include <QFile>
#include <QPainter>

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/report/ReportPainter.h"

namespace report {

void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer, int first, int last,
                         const TProgressFn& progress) {
    const int count = static_cast<int>(report.PageCount());
    if (count == 0) return;
    if (first <= 0) first = 1;
    if (last <= 0 || last > count) last = count;
    if (first > last) return;
    printer.setFullPage(true); // the pages carry their own margins
    QPainter painter;
    if (!painter.begin(&printer)) throw Exception("N\xE3o foi poss\xEDvel iniciar a impress\xE3o");
    TReportPainter pages(report);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double scale = std::min(paper.width() / report.PageWidth, paper.height() / report.PageHeight);
    try {
        for (int i = first; i <= last; ++i) {
            ReportProgress(progress, static_cast<uint64_t>(i - first),
                           static_cast<uint64_t>(last - first + 1));
            if (i > first) printer.newPage();
            pages.PaintPage(painter, static_cast<std::size_t>(i - 1), scale);
        }
    } catch (const ECancelled&) {
        // A print job a driver can drop is dropped; Qt's own engines cannot drop one, and end
        // with the pages painted so far. A file printed to is removed: it would hold only those.
        printer.abort();
        painter.end();
        if (!printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
        throw;
    }
    painter.end();
}

} // namespace report
