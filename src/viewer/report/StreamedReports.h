// The movement report and the stock card made as the movement list's rows are read, for a list
// that is never held whole (the command line's pdf): every page is handed on as soon as it is
// complete (report::TPageFeed), the same page, object for object, as the window's Imprimir and
// Ficha make from the same rows loaded.
#pragma once

#include "platform/report/ReportEngine.h"
#include "viewer/report/ListBatchRows.h"
#include "viewer/report/StockCardReportTemplate.h"

namespace streamed_reports {

// The movement report (a report made by movement_report::CreateRelatorio, its product line set)
// of the rows in the list's order: one pass over them.
void MovementReportPages(report::TReport& relatorio, const TListPass& rows, const report::TPageSink& sink);

// The stock card (a report made by stock_card_report::CreateFichaEstoque) of the rows, which the
// pass gives in date and time order: a first pass audits them and measures the columns, a second
// counts the pages for "Página N de M" and a third hands them on. Every pass must read the same
// rows; when one does not, Exception is raised (the pages handed on are then to be dropped).
void StockCardPages(report::TReport& ficha, const stock_card_report::TStockCardHeading& heading,
                    const TListPass& rows, const report::TPageSink& sink);

} // namespace streamed_reports
