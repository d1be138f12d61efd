// The stock-chain audit of a product's movements: taken in date and time order whatever the
// list's current sort, it finds chain breaks (a movement's stock before differs from the stock
// after the previous movement), arithmetic breaks (|after - before| differs from |quantity|) and
// NULLs among those three columns, and sums up the opening and closing balances, entries and
// exits. It reads the rows of the dataset in place; TStockAuditor does the same over a stream of
// movements (the whole table, product after product).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TClientDataSet;
struct TMovementRows;

// The audit's sums and differences of stock values. 128 bits hold every one it makes exactly: a
// difference of two 64-bit values, its absolute value, and the sum of up to 2^63 of them (far
// more movements than a list or a table holds), so no total can wrap around.
__extension__ typedef __int128 TStockAmount;

// The amount in decimal, with a leading '-' when negative.
std::string StockAmountText(TStockAmount v);

enum class TStockBreakKind { Chain, Arithmetic, Null };

struct TStockBreak {
    uint32_t Row; // physical packet row (the caller's row number for a stream)
    TStockBreakKind Kind;
    // Chain: the previous movement's ESTOQUE_ATUAL and this ESTOQUE_ANTERIOR. Arithmetic:
    // |QUANTIDADE| and |ESTOQUE_ATUAL - ESTOQUE_ANTERIOR|. Null: neither.
    std::optional<TStockAmount> Expected;
    std::optional<TStockAmount> Found;
    // The movement's DATA (days since 1899-12-30) and HORA (milliseconds of the day).
    std::optional<int32_t> Date;
    std::optional<int32_t> Time;
    // Null: the first of QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL that is NULL.
    std::string_view Field;

    bool operator==(const TStockBreak&) const = default;
};

struct TStockAuditSummary {
    uint32_t Rows = 0;
    std::optional<int64_t> Opening, Closing; // ESTOQUE_ANTERIOR of the first, ESTOQUE_ATUAL of the last
    TStockAmount Entries = 0, Exits = 0;     // sums of the positive / of the negative stock changes
    std::vector<TStockBreak> Breaks;         // in date and time order; chain before arithmetic
};

// "chain", "arithmetic", "null".
const char* StockBreakKindName(TStockBreakKind kind);
// "Encadeamento", "Aritmética", "Valor nulo" (Windows-1252).
const char* StockBreakKindTitle(TStockBreakKind kind);

// Physical rows in DATA, HORA order (the dataset's movement order: stable, NULL dates and times
// first), whatever the current sort. A dataset without rows gives an empty list.
std::vector<uint32_t> StockChainOrder(const TClientDataSet& movements);

TStockAuditSummary AuditStock(const TClientDataSet& movements);

// One movement of a stream, already in date and time order.
struct TStockMovement {
    uint32_t Row = 0;
    std::optional<int32_t> Date, Time;
    std::optional<int64_t> Quantity, Before, After;
};

// The movement at packet row r of rows laid out as Qry_Consulta, numbered row in its stream.
TStockMovement StockMovementAt(const TMovementRows& rows, uint32_t r, uint32_t row);

// The audit over movements given one at a time, in date and time order. Breaks go to the sink
// when one is set (and are not kept), otherwise into the summary.
class TStockAuditor {
public:
    using TBreakSink = std::function<void(const TStockBreak&)>;
    TStockAuditor() = default;
    explicit TStockAuditor(TBreakSink sink) : FSink(std::move(sink)) {}

    void Add(const TStockMovement& m);
    // Breaks found so far (those given to the sink included).
    uint64_t BreakCount() const { return FBreakCount; }
    const TStockAuditSummary& Summary() const { return FSummary; }
    // The summary so far; the auditor starts afresh.
    TStockAuditSummary Finish();

private:
    void report(TStockBreak b);
    TBreakSink FSink;
    TStockAuditSummary FSummary;
    std::optional<int64_t> FPreviousAfter;
    bool FFirst = true;
    uint64_t FBreakCount = 0;
};
