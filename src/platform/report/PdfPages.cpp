#include "platform/report/PdfPages.h"

#include <QPageSize>

#include "platform/core/Exception.h"
#include "platform/report/ReportPainter.h"

namespace report {

TPdfPages::TPdfPages(const QString& path) : FOut(path) {}

void TPdfPages::Start(const TPreparedReport& report) {
    if (FWriter) return;
    // The looks alone: the pages come one by one.
    FReport = report;
    FReport.SetPageMaker(nullptr);
    FWriter = std::make_unique<QPdfWriter>(&FOut.Device());
    FWriter->setResolution(96); // one device unit is one report unit
    FWriter->setPageSize(QPageSize(QSizeF(unitsToMm(FReport.PageWidth), unitsToMm(FReport.PageHeight)),
                                   QPageSize::Millimeter));
    FWriter->setPageMargins(QMarginsF(0, 0, 0, 0));
    FWriter->setTitle(QString::fromStdString(FReport.Title));
    FWriter->setCreator(QStringLiteral("Tesvarin"));
    FPainterOfPages = std::make_unique<TReportPainter>(FReport);
    if (!FPainter.begin(FWriter.get())) FOut.Fail(QStringLiteral("falha na grava\u00E7\u00E3o"));
}

TPdfPages::~TPdfPages() {
    // The document is ended before its device goes; the file is left unnamed.
    if (FPainter.isActive()) FPainter.end();
}

void TPdfPages::Add(const TPreparedPage& page) {
    if (!FWriter) throw Exception("TPdfPages: p\xE1gina antes do relat\xF3rio");
    if (FCount > 0) FWriter->newPage();
    FPainterOfPages->PaintPage(FPainter, page, 1.0);
    ++FCount;
}

void TPdfPages::Commit() {
    if (!FWriter)
        throw Exception("TPdfPages: nenhum relat\xF3rio come\xE7"
                        "ado");
    FOut.Commit(FPainter.end());
}

} // namespace report
