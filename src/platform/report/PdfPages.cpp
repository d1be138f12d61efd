#include "platform/report/PdfPages.h"

#include <QPageSize>

#include "platform/core/Exception.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/QtText.h"

namespace report {

TPdfPages::TPdfPages(const QString& path) : FPath(path), FOut(QFile::encodeName(path).toStdString()) {
    if (!FFile.open(FOut.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        fail(FFile.errorString());
}

void TPdfPages::Start(const TPreparedReport& report) {
    if (FWriter) return;
    // The looks alone: the pages come one by one.
    FReport = report;
    FReport.SetPageMaker(nullptr);
    FWriter = std::make_unique<QPdfWriter>(&FFile);
    FWriter->setResolution(96); // one device unit is one report unit
    FWriter->setPageSize(QPageSize(QSizeF(unitsToMm(FReport.PageWidth), unitsToMm(FReport.PageHeight)),
                                   QPageSize::Millimeter));
    FWriter->setPageMargins(QMarginsF(0, 0, 0, 0));
    FWriter->setTitle(QString::fromStdString(FReport.Title));
    FWriter->setCreator(QStringLiteral("Tesvarin"));
    FPainterOfPages = std::make_unique<TReportPainter>(FReport);
    if (!FPainter.begin(FWriter.get())) fail(QStringLiteral("falha na grava\u00E7\u00E3o"));
}

TPdfPages::~TPdfPages() {
    // The document is ended before its device goes; the file is left unnamed.
    if (FPainter.isActive()) FPainter.end();
}

void TPdfPages::fail(const QString& reason) const {
    throw EExportError("N\xE3o foi poss\xEDvel gravar o arquivo \"" + fromQString(FPath) +
                       "\": " + fromQString(reason));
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
    if (!FPainter.end())
        fail(FFile.error() != QFileDevice::NoError ? FFile.errorString()
                                                   : QStringLiteral("falha na grava\u00E7\u00E3o"));
    // What is still buffered is written out here, where a failure of it is seen.
    if (!FFile.flush()) fail(FFile.errorString());
    FFile.close();
    FOut.Commit();
}

} // namespace report
