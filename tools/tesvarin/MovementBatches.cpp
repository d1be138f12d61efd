#include "MovementBatches.h"

#include <unordered_map>
#include <vector>

#include "Interruption.h"
#include "Session.h"
#include "data/LumoIBQuery.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "viewer/query/MovementStatements.h"
#include "viewer/query/SortQuery.h"

namespace tesvarin {

namespace {

// The ends of an open period: the first and last dates the database can hold.
constexpr int32_t kFirstDay = -693593; // 0001-01-01
constexpr int32_t kLastDay = 2958465;  // 9999-12-31
// The longest reply read batch by batch: far beyond a loaded reply's bound, as its rows are
// written as they come and never held.
constexpr int64_t kStreamedReplyBytes = int64_t{1} << 40;
// What follows the sort's own keys, so that rows whose keys are equal come in one order in either
// mode and in every statement that takes it: by date and time, then in the order of the row's
// record number, which is the order an index keeps rows of equal keys in and so the order of the
// unsorted list (RDB$DB_KEY holds the number's bytes lowest first).
constexpr const char* kTieBreak = ", DATA, HORA, REVERSE(RDB$DB_KEY)";

} // namespace

AnsiString MovementListStatement(const std::optional<AnsiString>& sort) {
    // As a title click re-writes it, ties broken.
    return sort ? OrderedStatement(kMovementStatement, *sort + kTieBreak) : AnsiString(kMovementStatement);
}

namespace {

// The rows of a statement over the list's parameters, batch after batch, in the transaction as it
// stands (direct mode) or posted to the web server.
uint64_t readStatement(TSession& session, const AnsiString& statement, int32_t code,
                       std::optional<int32_t> from, std::optional<int32_t> to,
                       const std::function<void(const TMovementRows&)>& onBatch) {
    uint64_t read = 0;
    auto take = [&](const TDataPacket& batch) {
        TInterruption::Check();
        const TMovementRows rows(batch);
        read += rows.RowCount;
        onBatch(rows);
    };
    const auto first = static_cast<TDateTime>(from.value_or(kFirstDay));
    const auto last = static_cast<TDateTime>(to.value_or(kLastDay));
    if (session.WebServerMode()) {
        // The reply read as it arrives.
        TLumoIBQuery list("Qry_Consulta");
        list.Database = &session.Database();
        list.Transaction = &session.Transaction();
        list.SQL().SetText(statement);
        list.ParamByName("xCodigo").SetAsInteger(code);
        list.ParamByName("xData1").SetAsDateTime(first);
        list.ParamByName("xData2").SetAsDateTime(last);
        list.HttpClient().MaxReplySize = kStreamedReplyBytes;
        list.OnRows = take;
        session.Run(list);
        return read;
    }
    TLumoIBTransaction& transaction = session.Transaction();
    if (!transaction.Active()) transaction.SetActive(true);
    TIBDirectDataSet list("Qry_Consulta");
    list.Database = &session.Database();
    list.Transaction = &transaction;
    list.SQL = statement;
    list.Params.CreateParam(ftInteger, "xCODIGO", ptInput).SetAsInteger(code);
    list.Params.CreateParam(ftDateTime, "xDATA1", ptInput).SetAsDateTime(first);
    list.Params.CreateParam(ftDateTime, "xDATA2", ptInput).SetAsDateTime(last);
    list.OnColumns = [](const TDataPacket&, const std::vector<size_t>&) { return true; };
    list.OnBatch = take;
    list.Open();
    list.Close();
    return read;
}

// The row's record number, from RDB$DB_KEY (the relation's two bytes, the number's fifth byte, a
// spare byte, its four low bytes lowest first): an integer, which every packet carries.
constexpr const char* kRecordNumber =
    "(ASCII_VAL(SUBSTRING(RDB$DB_KEY FROM 5 FOR 1)) + 256 * ASCII_VAL(SUBSTRING(RDB$DB_KEY FROM 6 FOR 1)) + "
    "65536 * ASCII_VAL(SUBSTRING(RDB$DB_KEY FROM 7 FOR 1)) + CAST(16777216 AS BIGINT) * "
    "ASCII_VAL(SUBSTRING(RDB$DB_KEY FROM 8 FOR 1)) + CAST(4294967296 AS BIGINT) * "
    "ASCII_VAL(SUBSTRING(RDB$DB_KEY FROM 3 FOR 1))) AS REGISTRO";

// The packet's REGISTRO column.
TMovementColumnReader recordNumbers(const TMovementRows& rows) {
    const int index = rows.Packet ? rows.Packet->FindField("REGISTRO") : -1;
    if (index < 0) throw TSessionError("a consulta n\xE3o deu a coluna REGISTRO");
    return TMovementColumnReader(rows.Packet->Column(index),
                                 rows.Packet->Fields[static_cast<size_t>(index)].DataType);
}

} // namespace

void StartReading(TSession& session) {
    if (session.WebServerMode()) return;
    TLumoIBTransaction& transaction = session.Transaction();
    transaction.SetActive(false);
    transaction.SetActive(true);
}

uint64_t ReadMovementBatches(TSession& session, int32_t code, std::optional<int32_t> from,
                             std::optional<int32_t> to, const std::optional<AnsiString>& sort,
                             const std::function<void(const TMovementRows&)>& onBatch, TReading reading) {
    if (reading == TReading::NewTransaction) StartReading(session);
    return readStatement(session, MovementListStatement(sort), code, from, to, onBatch);
}

AnsiString AuditedListStatement() {
    return AnsiString("SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, ") + kRecordNumber +
           " FROM MOV_PRODUTOS WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2) ORDER BY "
           "DATA, "
           "HORA";
}

AnsiString NumberedListStatement(const AnsiString& sort) {
    const AnsiString list = MovementListStatement(sort);
    const size_t from = UpperCaseAscii(list).find(" FROM ");
    return list.substr(0, from) + ", " + kRecordNumber + list.substr(from);
}

TStockAuditSummary ReadSortedMovements(TSession& session, int32_t code, std::optional<int32_t> from,
                                       std::optional<int32_t> to, const AnsiString& sort,
                                       const std::function<void(const TMovementRows&)>& onBatch) {
    StartReading(session);
    // The audit in the unsorted list's order; each break's record number noted.
    TStockAuditor auditor;
    std::vector<int64_t> breakRecords;
    uint32_t read = 0;
    readStatement(session, AuditedListStatement(), code, from, to, [&](const TMovementRows& rows) {
        const TMovementColumnReader record = recordNumbers(rows);
        for (uint32_t r = 0; r < rows.RowCount; ++r) {
            auditor.Add(StockMovementAt(rows, r, read++));
            if (breakRecords.size() < auditor.Summary().Breaks.size())
                breakRecords.resize(auditor.Summary().Breaks.size(), record.Integer(r).value_or(-1));
        }
    });
    TStockAuditSummary summary = auditor.Finish();
    // The sorted list, in which each break's movement is found by its record number (without a
    // break, the list alone).
    std::unordered_map<int64_t, uint32_t> lineOf;
    for (const int64_t r : breakRecords)
        lineOf.emplace(r, UINT32_MAX);
    uint32_t line = 0;
    const AnsiString list = lineOf.empty() ? MovementListStatement(sort) : NumberedListStatement(sort);
    readStatement(session, list, code, from, to, [&](const TMovementRows& rows) {
        if (!lineOf.empty()) {
            const TMovementColumnReader record = recordNumbers(rows);
            for (uint32_t r = 0; r < rows.RowCount; ++r) {
                const auto found = lineOf.find(record.Integer(r).value_or(-1));
                if (found != lineOf.end()) found->second = line + r;
            }
        }
        line += rows.RowCount;
        onBatch(rows);
    });
    // Through the web server the two readings are two transactions: the rows may have changed.
    bool same = line == summary.Rows;
    for (size_t i = 0; i < summary.Breaks.size(); ++i) {
        const uint32_t at = lineOf[breakRecords[i]];
        same = same && at != UINT32_MAX;
        summary.Breaks[i].Row = at;
    }
    if (!same)
        throw TSessionError("as movimenta\xE7\xF5"
                            "es mudaram durante a leitura (" +
                            std::to_string(summary.Rows) + " auditadas, " + std::to_string(line) + " lidas)");
    return summary;
}

stock_chart::TStockChartSpan TChartRows::Span() {
    StartReading(FSession);
    stock_chart::TStockChartSpan span;
    readStatement(
        FSession, stock_chart::kStockChartSpanStatement, FCode, FFrom, FTo, [&](const TMovementRows& rows) {
            if (rows.RowCount == 0) return;
            auto column = [&](const char* name) {
                const int index = rows.Packet->FindField(name);
                if (index < 0) throw TSessionError(AnsiString("a consulta n\xE3o deu a coluna ") + name);
                return TMovementColumnReader(rows.Packet->Column(index),
                                             rows.Packet->Fields[static_cast<size_t>(index)].DataType);
            };
            span.FirstDay = column("PRIMEIRO_DIA").Days(0);
            span.LastDay = column("ULTIMO_DIA").Days(0);
            span.Lowest = column("MENOR_ESTOQUE").Integer(0);
            span.Highest = column("MAIOR_ESTOQUE").Integer(0);
            span.StockRows = static_cast<uint64_t>(column("COM_ESTOQUE").Integer(0).value_or(0));
        });
    return span;
}

void TChartRows::Read(const std::function<void(const TMovementRows& rows)>& onBatch) {
    uint64_t read = 0;
    readStatement(FSession, kMovementStatement, FCode, FFrom, FTo, [&](const TMovementRows& rows) {
        onBatch(rows);
        read += rows.RowCount;
        if (FProgress) FProgress(read);
    });
}

void TChartRows::GoingOn() {
    TInterruption::Check();
}

} // namespace tesvarin
