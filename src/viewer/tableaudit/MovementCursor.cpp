#include "viewer/tableaudit/MovementCursor.h"

#include <optional>
#include <string>

#include "platform/firebird/FbTypes.h"
#include "platform/firebird/IBCursor.h"

using namespace Firebird;

namespace {

constexpr const char* kSelect = "SELECT CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL "
                                "FROM MOV_PRODUTOS";
constexpr const char* kOrder = " ORDER BY CODIGO, DATA, HORA";
// The same order where the index cannot give it (CODIGO + 0 is no column of it): the optimizer
// reads the range through the index's bitmap, in the order of the pages, and sorts.
constexpr const char* kSortedOrder = " ORDER BY CODIGO + 0, DATA, HORA";
constexpr unsigned kColumns = 6;

} // namespace

// The ends of a range are numbers of ours, written into the text.
std::string MovementCursorStatement(const TCodeRange& range, TCursorOrder order) {
    std::string sql = kSelect;
    const char* joint = " WHERE ";
    if (range.First) {
        sql += joint + ("CODIGO >= " + std::to_string(*range.First));
        joint = " AND ";
    }
    if (range.Last) sql += joint + ("CODIGO < " + std::to_string(*range.Last));
    return sql + (order == TCursorOrder::Sorted ? kSortedOrder : kOrder);
}

struct TMovementCursor::TImpl {
    // The columns as this side reads them: the code and the three figures as 64-bit integers.
    static constexpr unsigned kTypes[kColumns] = {SQL_INT64, SQL_TYPE_DATE, SQL_TYPE_TIME,
                                                  SQL_INT64, SQL_INT64,     SQL_INT64};
    static constexpr unsigned kLengths[kColumns] = {8, 4, 4, 8, 8, 8};
    TImpl(TIBDatabase& database, TIBTransaction& transaction, const TCodeRange& range, TCursorOrder order)
        : Cursor(database, transaction, MovementCursorStatement(range, order), kTypes, kLengths, kColumns) {}
    TIBCursor Cursor;
};

TMovementCursor::TMovementCursor(TIBDatabase& database, TIBTransaction& transaction, const TCodeRange& range,
                                 TCursorOrder order)
    : FImpl(new TImpl(database, transaction, range, order)) {}

TMovementCursor::~TMovementCursor() = default;

bool TMovementCursor::Next(TCursorMovement& m) {
    const unsigned char* b = FImpl->Cursor.Next();
    if (!b) return false;
    const fbclient::TRowMessage& out = FImpl->Cursor.Message();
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
