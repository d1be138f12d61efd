// The stock card "Ficha de estoque": a second report template run by the same report engine
// and preview. Title, product and period; the opening balance; one line a movement in date and
// time order with every column (Processo wrapped) and the breaks of the stock chain flagged on
// their line; the totals of entries and exits with the closing balance at the end; and the
// footer "Página N de M" with the date and time.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/report/Report.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

class TClientDataSet;

namespace stock_card_report {

// What the header names: the product as the window shows it, and the period (either end open).
struct TStockCardHeading {
    AnsiString Product;
    std::optional<TDateTime> From, To;
};

// The fields the data link `frxStockCard` offers: the nine movement fields and QUEBRA, the
// break flag of the line.
const std::vector<AnsiString>& StockCardFields();

// A new report built from the template, its data link without a source.
std::unique_ptr<report::TReport> CreateFichaEstoque();

// "De: 01/03/2024  At\xE9: 31/03/2024", an open end written as "-".
AnsiString PeriodText(const std::optional<TDateTime>& from, const std::optional<TDateTime>& to);

// The stock card of a movement dataset (laid out as Qry_Consulta): the template, fed by the
// dataset's rows in date and time order whatever the grid's sort. Reads the rows, copies none.
class TStockCardReport {
public:
    explicit TStockCardReport(TClientDataSet& movements);
    ~TStockCardReport();
    TStockCardReport(const TStockCardReport&) = delete;
    TStockCardReport& operator=(const TStockCardReport&) = delete;

    report::TReport& Report() { return *FReport; }
    // Writes the heading, the opening balance and the totals (from an audit of the rows) into
    // the template.
    void SetHeading(const TStockCardHeading& heading);
    // SetHeading and prepare the pages; false when errors were met (Report().Errors()).
    bool Prepare(const TStockCardHeading& heading);
    // SetHeading and show the report in the preview (errors in the error box).
    void Show(const TStockCardHeading& heading);

private:
    class TRows;
    TClientDataSet& FMovements;
    std::unique_ptr<TRows> FRows;
    std::unique_ptr<report::TReport> FReport;
};

// The width each column's values need (report units, in the order of the columns): the widest
// display text of each column, measured for the numbers, dates and times at their smallest and
// largest value (whose texts are the longest) and for the texts at every row; gathered over the
// rows a batch at a time.
class TStockCardWidths {
public:
    TStockCardWidths();
    // Every row of the packet.
    void Add(const TMovementRows& rows);
    // A break flag as its line shows it.
    void AddFlag(const AnsiString& flag);
    std::vector<float> Widest() const;

private:
    struct TExtreme {
        std::optional<int64_t> Value;
        float Width = 0;
    };
    std::vector<float> FWidest;
    std::vector<TExtreme> FLow, FHigh;
    std::array<float, 256> FAdvance{}; // of each Windows-1252 byte, for the texts
};

// How the column Quebra names a break: "encad.", "arit.", "nulo"; a line with several joins them
// with ", " in the audit's order.
const char* StockBreakFlag(TStockBreakKind kind);

// Writes the heading, the opening balance and the totals of the audit (with the number of
// breaks) into a report made by CreateFichaEstoque, and sizes its columns to the widest values.
void SetStockCardHeading(report::TReport& ficha, const TStockCardHeading& heading,
                         const TStockAuditSummary& audit, std::size_t breaks,
                         const std::vector<float>& widest);

// Prepares the stock card of a dataset and writes it as PDF, with no window: under a temporary
// name in the same folder, renamed when complete. Raises Exception with a clear message
// (preparation errors included).
void ExportStockCardPdf(TClientDataSet& movements, const TStockCardHeading& heading, const QString& path);

} // namespace stock_card_report
