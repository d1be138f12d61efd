// The outputs that go through the report engine and Qt's painting, without a display (Qt's
// offscreen platform): the movement report and the stock card as PDF, the stock chart as PNG.
// Each runs in the module libtesvarin-render.so, opened at the first of them (RenderModule.h); a
// module that cannot be opened is an error that names it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/chart/StockChartSource.h"
#include "viewer/report/ListBatchRows.h"
#include "viewer/stockcard/JsonExport.h"

namespace tesvarin {

// Ends the Qt application of the module when it was opened, before the program's static objects
// go.
void StopOffscreenPainting();
// Qt says nothing on the standard error (its warnings: a missing XDG_RUNTIME_DIR under cron).
void KeepQtQuiet();

// The movement report ("Relatorio") of the rows in the pass's order, its title line as the
// window's Imprimir writes it, as a PDF at path (complete or not at all): one pass over the rows,
// each page painted as it is made.
void WriteMovementReportPdf(const TListPass& rows, const TProductInfo& product, const std::string& path);

// The stock card ("Ficha de estoque") of the rows, which the pass gives in date and time order,
// for the period: three passes over the same rows (TListPass must give the same rows each time).
void WriteStockCardPdf(const TListPass& rows, const TProductInfo& product, std::optional<int32_t> from,
                       std::optional<int32_t> to, const std::string& path);

// The stock chart of the rows for the period, as a PNG of 1200 x 800 (the rows read as they come).
void WriteStockChartPng(stock_chart::IStockChartRows& rows, const TProductInfo& product,
                        std::optional<int32_t> from, std::optional<int32_t> to, const std::string& path);

} // namespace tesvarin
