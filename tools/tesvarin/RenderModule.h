// What the command line and its module libtesvarin-render.so agree on: the module's one entry
// point gives the outputs that need the report engine and Qt's painting. The program opens the
// module only for them (ReportOutput.cpp), so that csv, json, xlsx and the audit load no Qt
// library. Both are built from the same sources: the module works on the program's objects (the
// rows, the product) with its own hidden copy of the classes' code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/chart/StockChartSource.h"
#include "viewer/report/ListBatchRows.h"
#include "viewer/stockcard/JsonExport.h"

namespace tesvarin {

// Raised when what the functions below take or do changes.
inline constexpr int kRenderModuleVersion = 4;
inline constexpr const char* kRenderModuleFile = "libtesvarin-render.so";
inline constexpr const char* kRenderModuleEntry = "tesvarin_render_module";

struct TRenderModule {
    int Version;
    // The pdf outputs read the rows through the pass, as many times as they need, and paint each
    // page as it is made.
    void (*WriteMovementReportPdf)(const TListPass& rows, const TProductInfo& product,
                                   const std::string& path);
    void (*WriteStockCardPdf)(const TListPass& rows, const TProductInfo& product, std::optional<int32_t> from,
                              std::optional<int32_t> to, const std::string& path);
    // The png reads the rows as they come and reduces them to its width.
    void (*WriteStockChartPng)(stock_chart::IStockChartRows& rows, const TProductInfo& product,
                               std::optional<int32_t> from, std::optional<int32_t> to,
                               const std::string& path);
    // Ends the Qt application, before the program's static objects go.
    void (*StopPainting)();
    // Qt's messages (its warnings: a missing XDG_RUNTIME_DIR under cron) go nowhere from now on.
    void (*KeepQuiet)();
};

} // namespace tesvarin

extern "C" const tesvarin::TRenderModule* tesvarin_render_module();
