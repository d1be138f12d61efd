#include "TableAudit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AuditWorkers.h"
#include "Progress.h"
#include "Session.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/JsonExport.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/tableaudit/MovementCursor.h"

namespace tesvarin {

namespace {

// Where the ranges of a parallel audit split: the product table's codes, a small table whose codes
// spread as the movements' do.
constexpr const char* kSplitCodes = "SELECT CODIGO FROM PRODUTOS ORDER BY CODIGO";
// Ranges a job, so that a range of many movements does not leave the other jobs idle.
constexpr unsigned kRangesPerJob = 8;
// Ranges a worker process: fewer, as each one starts a program and a connection.
constexpr unsigned kRangesPerWorker = 4;
// The most jobs a server database gets when none are asked for.
constexpr unsigned kMostDefaultJobs = 8;
// The server's page cache of the database and the database's size, both in pages.
constexpr const char* kCacheStatement = "SELECT MON$PAGE_BUFFERS, MON$PAGES FROM MON$DATABASE";

// One product's audit, its line written from the first break on.
class TProductLine {
public:
    // Keeps references to the sink and the totals, so both must outlive this object.
    TProductLine(TByteSink& out, TTableAuditTotals& totals) : FOut(out), FTotals(totals) {}

    void Start(int32_t codigo) {
        FCodigo = codigo;
        FAuditor.Finish();
        FOpen = false;
        FAdded = 0;
        ++FTotals.Products;
    }
    void Add(const TStockMovement& m) {
        FAuditor.Add(m);
        ++FAdded;
        ++FTotals.Movements;
    }
    // From now on a product's line is written only at its End, so that Discard can take it back.
    void Hold() { FHold = true; }
    // Forgets the product since Start: its line and what it added to the totals.
    void Discard() {
        FLine.clear();
        FOpen = false;
        --FTotals.Products;
        FTotals.Movements -= FAdded;
        FAdded = 0;
    }
    void End() {
        if (!FOpen) return;
        FLine += "],";
        AppendSummaryJsonMembers(FLine, FAuditor.Summary());
        FLine += "}\n";
        flush();
        ++FTotals.ProductsWithBreaks;
    }
    TStockAuditor& Auditor() { return FAuditor; }

private:
    void onBreak(const TStockBreak& b) {
        if (!FOpen) {
            FLine = "{\"CODIGO\":" + std::to_string(FCodigo) + ",\"breaks\":[";
            FOpen = true;
        } else {
            FLine += ',';
        }
        AppendBreakJson(FLine, b);
        if (!FHold && FLine.size() > (1 << 16)) flush();
    }
    void flush() {
        FOut.Write(FLine);
        FLine.clear();
    }
    TByteSink& FOut;
    TTableAuditTotals& FTotals;
    int32_t FCodigo = 0;
    bool FOpen = false, FHold = false;
    uint64_t FAdded = 0;
    std::string FLine;
    TStockAuditor FAuditor{[this](const TStockBreak& b) { onBreak(b); }};
};

TStockMovement stockMovement(const TCursorMovement& m, uint32_t row) {
    return TStockMovement{row, m.Date, m.Time, m.Quantity, m.Before, m.After};
}

// Audits every movement a cursor gives, product after product; tick runs every 65,536 movements,
// which are also added to read.
template <class Tick>
void auditCursor(TMovementCursor& cursor, TProductLine& line, TTableAuditTotals& totals,
                 std::atomic<uint64_t>& read, Tick&& tick) {
    TCursorMovement m;
    bool any = false;
    int32_t current = 0;
    uint32_t row = 0;
    while (cursor.Next(m)) {
        if (!any || m.Codigo != current) {
            if (any) line.End();
            line.Start(m.Codigo);
            current = m.Codigo;
            any = true;
            row = 0;
        }
        line.Add(stockMovement(m, row++));
        if ((totals.Movements & 0xFFFF) == 0) {
            read += 0x10000;
            tick();
        }
    }
    if (any) line.End();
}

// A range read through the server's sort, product after product. The chain follows the order in
// which movements of the same DATA and HORA are stored, which the index gives and the sort does
// not: a product with such movements is audited again from a cursor of its own in the index's
// order, on the same transaction. Lines are held until their product ends.
template <class Tick>
void auditSortedRange(TIBDatabase& database, TIBTransaction& transaction, const TCodeRange& range,
                      TProductLine& line, TTableAuditTotals& totals, Tick&& tick) {
    line.Hold();
    TMovementCursor cursor(database, transaction, range, TCursorOrder::Sorted);
    TCursorMovement m, previous;
    bool any = false, tied = false;
    uint32_t row = 0;
    auto endProduct = [&] {
        if (tied) {
            const int32_t code = previous.Codigo;
            line.Discard();
            line.Start(code);
            TMovementCursor alone(database, transaction, TCodeRange{code, int64_t{code} + 1});
            TCursorMovement one;
            uint32_t r = 0;
            while (alone.Next(one))
                line.Add(stockMovement(one, r++));
        }
        line.End();
    };
    while (cursor.Next(m)) {
        if (!any || m.Codigo != previous.Codigo) {
            if (any) endProduct();
            line.Start(m.Codigo);
            any = true;
            tied = false;
            row = 0;
        } else if (m.Date == previous.Date && m.Time == previous.Time) {
            tied = true;
        }
        previous = m;
        if (tied) continue;
        line.Add(stockMovement(m, row++));
        if ((totals.Movements & 0xFFFF) == 0) tick();
    }
    if (any) endProduct();
}

// Thrown inside a job that another job's failure stopped.
struct TStopped {};

// Bytes kept in memory: the lines of a range until its turn to be written comes.
class TStringSink : public TByteSink {
public:
    void Write(std::string_view bytes) override { Bytes.append(bytes); }
    void Flush() override {}
    std::string Bytes;
};

// Runs a small statement of integer columns on Qry_Geral and gives its values of a column, row
// after row (none for a NULL, or for a column the reply lacks).
std::vector<std::optional<int64_t>> integerColumn(TSession& session, const char* sql, int column) {
    TLumoIBQuery query("Qry_Geral");
    query.Database = &session.Database();
    query.Transaction = &session.Transaction();
    query.SQL().SetText(sql);
    session.Run(query);
    const TMovementRows list(query);
    const auto at = static_cast<size_t>(column);
    const TMovementColumnReader reader =
        list.Packet && list.Packet->FieldCount() > column
            ? TMovementColumnReader(list.Packet->Column(column), list.Packet->Fields[at].DataType)
            : TMovementColumnReader();
    std::vector<std::optional<int64_t>> values;
    values.reserve(list.RowCount);
    for (uint32_t r = 0; r < list.RowCount; ++r)
        values.push_back(reader.Integer(r));
    query.DropData();
    return values;
}

// The ranges of CODIGO of a parallel audit: up to count ranges that split the product table's
// codes evenly, the first open below and the last open above, so that they hold every movement.
std::vector<TCodeRange> splitRanges(TSession& session, unsigned count, const TCodeRange& within) {
    // The codes inside the range asked for, split evenly.
    std::vector<int64_t> inside;
    for (const std::optional<int64_t>& code : integerColumn(session, kSplitCodes, 0))
        if (code && (!within.First || *code > *within.First) && (!within.Last || *code < *within.Last))
            inside.push_back(*code);
    std::vector<int64_t> splits;
    for (unsigned k = 1; k < count && !inside.empty(); ++k) {
        const int64_t code = inside[inside.size() * k / count];
        if (splits.empty() || code > splits.back()) splits.push_back(code);
    }
    std::vector<TCodeRange> ranges;
    std::optional<int64_t> first = within.First;
    for (const int64_t split : splits) {
        ranges.push_back({first, split});
        first = split;
    }
    ranges.push_back({first, within.Last});
    return ranges;
}

// The ranges read by jobs threads, each on its own attachment and transaction, and written in
// order on this thread: a range is read only while fewer than two ranges a job wait to be
// written, so memory holds the lines of a few ranges whatever the table's size.
void auditInRanges(TSession& session, TByteSink& out, TTableAuditTotals& totals, TProgress& progress,
                   unsigned jobs, const TCodeRange& within) {
    const std::vector<TCodeRange> ranges = splitRanges(session, jobs * kRangesPerJob, within);
    jobs = std::min<unsigned>(jobs, static_cast<unsigned>(ranges.size()));
    struct TResult {
        TStringSink Lines;
        TTableAuditTotals Totals;
        bool Done = false;
    };
    std::vector<std::unique_ptr<TResult>> results(ranges.size());
    std::vector<std::unique_ptr<TLumoIBDatabase>> attachments;
    for (unsigned j = 0; j < jobs; ++j)
        attachments.push_back(session.Attach());

    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::atomic<uint64_t> read{0};
    const size_t ahead = size_t{2} * jobs;

    auto work = [&](TLumoIBDatabase& database) {
        TIBTransaction transaction("Tra_Consulta");
        transaction.SetDefaultDatabase(&database);
        try {
            while (true) {
                size_t index = 0;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    changed.wait(hold,
                                 [&] { return stop || next >= ranges.size() || next < written + ahead; });
                    if (stop || next >= ranges.size()) break;
                    index = next++;
                }
                auto result = std::make_unique<TResult>();
                TProductLine line(result->Lines, result->Totals);
                transaction.StartTransaction();
                {
                    TMovementCursor cursor(database, transaction, ranges[index]);
                    auditCursor(cursor, line, result->Totals, read, [&] {
                        if (stop) throw TStopped();
                    });
                }
                transaction.Commit();
                std::lock_guard<std::mutex> hold(lock);
                result->Done = true;
                results[index] = std::move(result);
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(lock);
            if (!failure && !stop) failure = std::current_exception();
            stop = true;
            changed.notify_all();
        }
        if (transaction.InTransaction()) {
            try {
                transaction.Rollback();
            } catch (...) {
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j)
        threads.emplace_back(work, std::ref(*attachments[j]));
    try {
        while (true) {
            std::unique_ptr<TResult> result;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait_for(hold, std::chrono::milliseconds(250), [&] {
                    return stop || written >= ranges.size() || (results[written] && results[written]->Done);
                });
                if (stop || written >= ranges.size()) break;
                if (results[written] && results[written]->Done) result = std::move(results[written]);
            }
            if (result) {
                out.Write(result->Lines.Bytes);
                totals.Products += result->Totals.Products;
                totals.Movements += result->Totals.Movements;
                totals.ProductsWithBreaks += result->Totals.ProductsWithBreaks;
                std::lock_guard<std::mutex> hold(lock);
                ++written;
                changed.notify_all();
            }
            progress.Show(read.load(), "movimentos lidos");
        }
    } catch (...) {
        std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    if (failure) std::rethrow_exception(failure);
}

} // namespace

unsigned DefaultAuditJobs(TSession& session) {
    if (session.WebServerMode() || !session.Database().Remote()) return 1;
    // The server's page cache must hold the database (its pages, as MON$DATABASE counts them).
    const std::vector<std::optional<int64_t>> buffers = integerColumn(session, kCacheStatement, 0),
                                              pages = integerColumn(session, kCacheStatement, 1);
    if (buffers.empty() || pages.empty() || !buffers[0] || !pages[0] || *buffers[0] < *pages[0]) return 1;
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostDefaultJobs);
}

TTableAuditTotals AuditWholeTable(TSession& session, TByteSink& out, TProgress& progress, unsigned jobs,
                                  const TTableAuditScope& scope) {
    TTableAuditTotals totals;
    TProductLine line(out, totals);
    const TCodeRange within = scope.Codes.value_or(TCodeRange{});
    if (!session.WebServerMode() && jobs > 1 && session.Database().Remote() && !scope.Program.empty()) {
        const std::vector<TCodeRange> ranges = splitRanges(session, jobs * kRangesPerWorker, within);
        AuditInWorkers({scope.Program, scope.Database, scope.User}, ranges,
                       std::min<unsigned>(jobs, static_cast<unsigned>(ranges.size())), out, totals, progress);
    } else if (!session.WebServerMode() && jobs > 1) {
        auditInRanges(session, out, totals, progress, jobs, within);
    } else if (!session.WebServerMode()) {
        TLumoIBTransaction& transaction = session.Transaction();
        transaction.SetActive(false);
        transaction.SetActive(true);
        const auto tick = [&] { progress.Show(totals.Movements, "movimentos lidos"); };
        if (scope.Codes && session.Database().Remote()) {
            // A range of a server database (a worker's): sorted by the server, which costs it
            // less a row than the index's order and lets ranges read side by side pay.
            auditSortedRange(session.Database(), transaction, within, line, totals, tick);
        } else {
            TMovementCursor cursor(session.Database(), transaction, within);
            std::atomic<uint64_t> read{0};
            auditCursor(cursor, line, totals, read, tick);
        }
        transaction.Commit();
    } else {
        // Through the web server: the whole table in one statement, in the cursor's order, its
        // reply audited batch by batch as it arrives and dropped.
        TLumoIBQuery all("Qry_Consulta");
        all.Database = &session.Database();
        all.Transaction = &session.Transaction();
        all.SQL().SetText(MovementCursorStatement(within));
        bool any = false;
        int32_t current = 0;
        uint32_t row = 0;
        all.OnRows = [&](const TDataPacket& batch) {
            const TMovementRows rows(batch);
            const int at = batch.FindField("CODIGO");
            const TMovementColumnReader codigo =
                at >= 0
                    ? TMovementColumnReader(batch.Column(at), batch.Fields[static_cast<size_t>(at)].DataType)
                    : TMovementColumnReader();
            for (uint32_t r = 0; r < rows.RowCount; ++r) {
                const auto code = static_cast<int32_t>(codigo.Integer(r).value_or(0));
                if (!any || code != current) {
                    if (any) line.End();
                    line.Start(code);
                    current = code;
                    any = true;
                    row = 0;
                }
                line.Add(StockMovementAt(rows, r, row++));
            }
            progress.Show(totals.Movements, "movimentos lidos");
        };
        all.HttpClient().MaxReplySize = kWholeTableReplyBytes;
        session.Run(all);
        if (any) line.End();
    }
    progress.Done();
    return totals;
}

} // namespace tesvarin
