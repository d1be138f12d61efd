// Exports of prepared pages: PDF (every page), PNG (one page at a resolution) and CSV (one
// line a band, its texts in the order of their positions). Files are written whole, under a
// temporary name renamed when complete; failures raise Exception. progress is told the pages
// done of the total and cancels by answering false (ECancelled; no file is left).
#pragma once

#include <QImage>
#include <QString>

#include "platform/core/Progress.h"
#include "platform/report/PreparedReport.h"

namespace report {

void ExportToPdf(const TPreparedReport& report, const QString& path, const TProgressFn& progress = {});
// The page drawn on white at dpi dots per inch.
QImage RenderPage(const TPreparedReport& report, std::size_t page, double dpi);
void ExportPageToPng(const TPreparedReport& report, std::size_t page, const QString& path, double dpi = 150);
// CSV in UTF-8 (with a byte-order mark), fields separated by ';'.
void ExportToCsv(const TPreparedReport& report, const QString& path, const TProgressFn& progress = {});
// The CSV text, for callers that write it themselves.
std::string CsvText(const TPreparedReport& report, const TProgressFn& progress = {});

} // namespace report
