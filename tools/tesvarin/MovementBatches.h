// The movements of a product's period as the command line reads them: the window's statement (with
// the sort's ORDER BY in place of its own, as a title click writes it, and rows of equal keys in
// date, time and storage order) runs on a cursor in direct mode, or is posted to the web server
// and its reply read as it arrives; either way its rows come in batches that are dropped once
// handed on, so that memory holds one batch whatever the list's size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/Cp1252.h"
#include "viewer/chart/StockChartSource.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

namespace tesvarin {

class TSession;

// The statement of the movement list in the order the sort text asks, rows of equal keys by DATA,
// HORA and then as the unsorted list has them (none: DATA, HORA, as the window's).
AnsiString MovementListStatement(const std::optional<AnsiString>& sort);

// Whether a reading starts a transaction of its own (direct mode) or goes on in the one the
// reading before it started, to see the same rows.
enum class TReading { NewTransaction, SameTransaction };
// Starts the transaction that the readings after it share (direct mode; nothing through the web
// server, where each statement is its own).
void StartReading(TSession& session);

// Reads the movements of the product in the period (open ends: every date), batch after batch,
// each in the list's order. Returns the rows read.
uint64_t ReadMovementBatches(TSession& session, int32_t code, std::optional<int32_t> from,
                             std::optional<int32_t> to, const std::optional<AnsiString>& sort,
                             const std::function<void(const TMovementRows&)>& onBatch,
                             TReading reading = TReading::NewTransaction);

// The movements' DATA, HORA and stocks in the unsorted list's order, each with REGISTRO, its
// record number.
AnsiString AuditedListStatement();
// MovementListStatement(sort) with REGISTRO as a tenth column.
AnsiString NumberedListStatement(const AnsiString& sort);
// Reads the sorted list batch after batch, and gives the stock audit of its movements in date and
// time order (the unsorted list's), each break named by its movement's line (from 0) in the sorted
// list: the audit's reading first, then the list's, in one transaction in direct mode. Found in
// neither order, two statements through the web server that saw different rows raise TSessionError.
TStockAuditSummary ReadSortedMovements(TSession& session, int32_t code, std::optional<int32_t> from,
                                       std::optional<int32_t> to, const AnsiString& sort,
                                       const std::function<void(const TMovementRows&)>& onBatch);

// The stock chart's rows of a product's period: the span first, which starts the transaction the
// rows are then read in (direct mode), as often as the chart asks.
class TChartRows : public stock_chart::IStockChartRows {
public:
    TChartRows(TSession& session, int32_t code, std::optional<int32_t> from, std::optional<int32_t> to,
               std::function<void(uint64_t read)> progress = {})
        : FSession(session), FCode(code), FFrom(from), FTo(to), FProgress(std::move(progress)) {}
    stock_chart::TStockChartSpan Span() override;
    void Read(const std::function<void(const TMovementRows& rows)>& onBatch) override;
    // A signal that came while the picture was drawn stops it unwritten.
    void GoingOn() override;

private:
    TSession& FSession;
    int32_t FCode;
    std::optional<int32_t> FFrom, FTo;
    std::function<void(uint64_t read)> FProgress;
};

} // namespace tesvarin
