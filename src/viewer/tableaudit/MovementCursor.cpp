#include "viewer/tableaudit/MovementCursor.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/fbclient/Statement.h"
#include "platform/firebird/FbTypes.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"

using namespace Firebird;

namespace {

constexpr const char* kSelect = "SELECT CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL "
                                "FROM MOV_PRODUTOS";
constexpr const char* kOrder = " ORDER BY CODIGO, DATA, HORA";
constexpr unsigned kColumns = 6;

// Rows fetched at a time.
constexpr size_t kBatchRows = 256;

// The statement for a range: its ends are numbers of ours, written into the text.
std::string statement(const TCodeRange& range) {
    std::string sql = kSelect;
    const char* joint = " WHERE ";
    if (range.First) {
        sql += joint + ("CODIGO >= " + std::to_string(*range.First));
        joint = " AND ";
    }
    if (range.Last) sql += joint + ("CODIGO < " + std::to_string(*range.Last));
    return sql + kOrder;
}

} // namespace

struct TMovementCursor::TImpl {
    TIBDatabase* Database = nullptr;
    fbclient::Status Status;
    std::optional<fbclient::TStatement> Statement;
    fbclient::TRowMessage Out;
    std::optional<fbclient::TCursor> Cursor;
    std::vector<unsigned char> Batch;
    size_t Rows = 0, Taken = 0; // rows in the batch, rows handed out

    [[noreturn]] void fail(const FbException& e) {
        const AnsiString text = fbclient::StatusText(e.getStatus());
        Database->ForgetLostConnection(e.getStatus());
        throw EIBError(text);
    }
};

TMovementCursor::TMovementCursor(TIBDatabase& database, TIBTransaction& transaction, const TCodeRange& range)
    : FImpl(new TImpl) {
    TImpl& d = *FImpl;
    d.Database = &database;
    if (!database.HandleOpen()) database.SetConnected(true);
    if (!transaction.InTransaction()) transaction.StartTransaction();
    ThrowStatusWrapper* st = d.Status.get();
    try {
        ITransaction* tra = transaction.Handle();
        d.Statement.emplace(st, database.Attachment(), tra, statement(range), database.StatementDialect());
        // The columns as this side reads them: the code and the three figures as 64-bit integers.
        const unsigned types[kColumns] = {SQL_INT64, SQL_TYPE_DATE, SQL_TYPE_TIME,
                                          SQL_INT64, SQL_INT64,     SQL_INT64};
        const unsigned lengths[kColumns] = {8, 4, 4, 8, 8, 8};
        d.Out = fbclient::TRowMessage::Output(st, d.Statement->get(), types, lengths, kColumns);
        d.Cursor.emplace(st, d.Statement->get(), tra, nullptr, nullptr, d.Out);
    } catch (const FbException& e) {
        d.fail(e);
    }
}

// The cursor and the statement end quietly.
TMovementCursor::~TMovementCursor() = default;

bool TMovementCursor::Next(TCursorMovement& m) {
    TImpl& d = *FImpl;
    if (d.Taken == d.Rows) {
        try {
            d.Rows = d.Cursor->Fetch(d.Status.get(), d.Batch, kBatchRows);
        } catch (const FbException& e) {
            d.Rows = 0;
            d.fail(e);
        }
        d.Taken = 0;
        if (d.Rows == 0) return false;
    }
    const unsigned char* b = d.Batch.data() + d.Taken++ * d.Out.Length();
    const fbclient::TRowMessage& out = d.Out;
    auto int64 = [&](unsigned i) -> std::optional<int64_t> {
        if (out.IsNull(b, i)) return std::nullopt;
        return out.Value<int64_t>(b, i);
    };
    m.Codigo = out.IsNull(b, 0) ? 0 : static_cast<int32_t>(out.Value<int64_t>(b, 0));
    m.Date = out.IsNull(b, 1) ? std::nullopt
                              : std::optional<int32_t>(fbtypes::IscDateToDays(out.Value<ISC_DATE>(b, 1)));
    m.Time = out.IsNull(b, 2) ? std::nullopt
                              : std::optional<int32_t>(fbtypes::IscTimeToMs(out.Value<ISC_TIME>(b, 2)));
    m.Quantity = int64(3);
    m.Before = int64(4);
    m.After = int64(5);
    return true;
}
