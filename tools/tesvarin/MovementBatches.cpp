#include "MovementBatches.h"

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

} // namespace

uint32_t TMovementBatch::Row(uint32_t pos) const {
    return Order ? Order->PhysicalRow(static_cast<int>(pos)) : pos;
}

AnsiString MovementListStatement(const std::optional<AnsiString>& sort) {
    // As a title click re-writes it.
    return sort ? OrderedStatement(kMovementStatement, *sort) : AnsiString(kMovementStatement);
}

uint64_t ReadMovementBatches(TSession& session, int32_t code, std::optional<int32_t> from,
                             std::optional<int32_t> to, const std::optional<AnsiString>& sort,
                             const std::function<void(const TMovementBatch&)>& onBatch) {
    if (session.WebServerMode() && !sort) {
        // The reply read as it arrives, batch by batch (a sort is made on the loaded rows instead,
        // as the window makes it).
        TLumoIBQuery list("Qry_Consulta");
        list.Database = &session.Database();
        list.Transaction = &session.Transaction();
        list.SQL().SetText(kMovementStatement);
        list.ParamByName("xCodigo").SetAsInteger(code);
        list.ParamByName("xData1").SetAsDateTime(static_cast<TDateTime>(from.value_or(kFirstDay)));
        list.ParamByName("xData2").SetAsDateTime(static_cast<TDateTime>(to.value_or(kLastDay)));
        list.HttpClient().MaxReplySize = kStreamedReplyBytes;
        uint64_t read = 0;
        list.OnRows = [&](const TDataPacket& batch) {
            TInterruption::Check();
            const TMovementRows rows(batch);
            read += rows.RowCount;
            onBatch(TMovementBatch{rows});
        };
        session.Run(list);
        return read;
    }
    if (session.WebServerMode()) {
        TClientDataSet& movements = session.LoadMovements(code, from, to);
        if (sort) session.Sort(*sort);
        const TMovementRows rows(movements);
        onBatch(TMovementBatch{rows, &movements});
        return rows.RowCount;
    }
    TLumoIBTransaction& transaction = session.Transaction();
    transaction.SetActive(false);
    transaction.SetActive(true);
    TIBDirectDataSet list("Qry_Consulta");
    list.Database = &session.Database();
    list.Transaction = &transaction;
    list.SQL = MovementListStatement(sort);
    list.Params.CreateParam(ftInteger, "xCODIGO", ptInput).SetAsInteger(code);
    list.Params.CreateParam(ftDateTime, "xDATA1", ptInput)
        .SetAsDateTime(static_cast<TDateTime>(from.value_or(kFirstDay)));
    list.Params.CreateParam(ftDateTime, "xDATA2", ptInput)
        .SetAsDateTime(static_cast<TDateTime>(to.value_or(kLastDay)));
    uint64_t read = 0;
    list.OnColumns = [](const TDataPacket&, const std::vector<size_t>&) { return true; };
    list.OnBatch = [&](const TDataPacket& batch) {
        TInterruption::Check();
        const TMovementRows rows(batch);
        read += rows.RowCount;
        onBatch(TMovementBatch{rows});
    };
    list.Open();
    list.Close();
    return read;
}

} // namespace tesvarin
