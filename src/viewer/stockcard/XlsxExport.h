// The movement list as an XLSX workbook, streamed row by row (TXlsxWorkbook): a sheet of every row in the
// list's current order under a bold, frozen title row of the grid's titles, with an autofilter and columns as
// wide as their contents (dates as spreadsheet dates in the regional date format, times as times, integers as
// numbers, texts as text), and a second sheet with the audit's summary and its breaks. A list longer than a
// sheet holds goes on in "Movimentos (2)" and so on, each under the same titles, before the summary.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/FormatSettings.h"
#include "platform/core/Progress.h"
#include "platform/files/ByteSink.h"
#include "viewer/stockcard/StockAudit.h"

class TClientDataSet;
struct TMovementRows;

// What the summary sheet says about the list besides the audit (all optional).
struct TStockCardHeading {
    std::optional<int32_t> Codigo;
    AnsiString Nome;
    std::optional<int32_t> From, To; // days since 1899-12-30
};

// The rows a sheet holds, its title row included.
inline constexpr uint32_t kXlsxSheetRows = 1048576;

struct TXlsxOptions {
    TFormatSettings Regional = FormatSettings();
    TStockCardHeading Heading;
    TProgressFn Progress;
    // The movements a sheet takes under its title row (smaller in tests).
    uint32_t RowsPerSheet = kXlsxSheetRows - 1;
};

// A spreadsheet number format for a date or time pattern of the regional settings
// ("dd/mm/yyyy" -> "dd/mm/yyyy", "hh:nn:ss" -> "hh:mm:ss").
std::string SpreadsheetFormat(const AnsiString& pattern, const TFormatSettings& regional);

// The workbook written as its rows come (a cursor's batches): Add writes one row of a packet in
// the list's order, Finish ends the movements sheets and writes the summary of the audit given.
// A break's Row is its position in the list unless positionOf maps it (UINT64_MAX: not in it).
class TMovementXlsxWriter {
public:
    TMovementXlsxWriter(const TXlsxOptions& options, TByteSink& out, uint64_t total = 0);
    ~TMovementXlsxWriter();
    void Add(const TMovementRows& rows, uint32_t row);
    void Finish(const TStockAuditSummary& summary, const std::function<uint64_t(uint32_t)>& positionOf = {});

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Writes the workbook to path, complete or not at all; EExportError when it cannot be written.
void ExportMovementsXlsx(const TClientDataSet& movements, const TXlsxOptions& options,
                         const std::string& path);
