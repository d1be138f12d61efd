// A PDF written a page at a time, each painted as it comes and none kept, into a file that takes
// its name only once complete (TExportFile): the one way the report's pages become a PDF, whether
// they are a prepared report's or pages handed on as they are made from rows read as they come.
#pragma once

#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <memory>

#include "platform/report/PreparedReport.h"
#include "platform/report/WholeFile.h"

namespace report {

class TReportPainter;

class TPdfPages {
public:
    // Makes the file. Raises EExportError ("Não foi possível gravar o arquivo "<path>": <reason>")
    // when it cannot be made, and when any step below fails.
    explicit TPdfPages(const QString& path);
    // Without Commit, nothing is left under the path.
    ~TPdfPages();
    TPdfPages(const TPdfPages&) = delete;
    TPdfPages& operator=(const TPdfPages&) = delete;

    // The document takes the page size, title and looks of report (its pages are not written);
    // only the first call counts.
    void Start(const TPreparedReport& report);
    // Paints the next page, with the looks of the report started with.
    void Add(const TPreparedPage& page);
    std::size_t PageCount() const { return FCount; }
    // Ends the document (a report of no pages has one empty page) and puts the file under its
    // name.
    void Commit();

private:
    TReportFileOut FOut;
    TPreparedReport FReport;
    std::unique_ptr<QPdfWriter> FWriter;
    QPainter FPainter;
    std::unique_ptr<TReportPainter> FPainterOfPages;
    std::size_t FCount = 0;
};

} // namespace report
