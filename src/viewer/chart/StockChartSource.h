// Where the stock chart of a period is drawn from when its rows are not held (the command line):
// first their span, which one small statement gives, then the rows themselves, in date and time
// order, read as often as asked. Free of Qt: the program that reads the rows draws nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

struct TMovementRows;

namespace stock_chart {

// What the chart's layout needs before the rows come: the first and last days of the movements
// (an open end of the period takes them) and the lowest and highest stock their line and marks
// reach, the opening stock aside. A movement's mark shows the stock after it, or the stock
// before it when that is missing, or 0 without either, and a movement without a stock after it
// always breaks (a missing value): so COALESCE(ESTOQUE_ATUAL, ESTOQUE_ANTERIOR, 0) over every
// movement is what the line and the marks reach.
struct TStockChartSpan {
    std::optional<int32_t> FirstDay, LastDay; // days since 1899-12-30
    std::optional<int64_t> Lowest, Highest;
    uint64_t StockRows = 0; // movements with a stock after them
};

// The span over the movement statement's rows (its parameters xCODIGO, xDATA1, xDATA2).
inline constexpr const char* kStockChartSpanStatement =
    "SELECT MIN(DATA) AS PRIMEIRO_DIA, MAX(DATA) AS ULTIMO_DIA, "
    "MIN(COALESCE(ESTOQUE_ATUAL, ESTOQUE_ANTERIOR, 0)) AS MENOR_ESTOQUE, "
    "MAX(COALESCE(ESTOQUE_ATUAL, ESTOQUE_ANTERIOR, 0)) AS MAIOR_ESTOQUE, COUNT(ESTOQUE_ATUAL) AS COM_ESTOQUE "
    "FROM MOV_PRODUTOS WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2)";

class IStockChartRows {
public:
    virtual ~IStockChartRows() = default;
    virtual TStockChartSpan Span() = 0;
    // The rows, batch after batch, laid out as Qry_Consulta, in date and time order; the same
    // rows in the same order at every call.
    virtual void Read(const std::function<void(const TMovementRows& rows)>& onBatch) = 0;
    // Called once the picture is drawn, before it is written: throws when the work is to stop.
    virtual void GoingOn() {}
};

} // namespace stock_chart
