#include "MovementCursor.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/firebird/FbTypes.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"

using namespace Firebird;

namespace tesvarin {

namespace {

constexpr const char* kSelect = "SELECT CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL "
                                "FROM MOV_PRODUTOS";
constexpr const char* kOrder = " ORDER BY CODIGO, DATA, HORA";
constexpr unsigned kColumns = 6;

// Copying the bytes, instead of casting the pointer, keeps the read independent of the field's
// alignment in the buffer.
template <class T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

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
    fbclient::Ref<IStatement> Statement;
    fbclient::Ref<IResultSet> Cursor;
    fbclient::Ref<IMessageMetadata> Out;
    std::vector<unsigned char> Buffer;
    unsigned Offset[kColumns] = {}, NullOffset[kColumns] = {};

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
        IAttachment* att = database.Attachment();
        ITransaction* tra = transaction.Handle();
        d.Statement.reset(att->prepare(st, tra, 0, statement(range).c_str(),
                                       static_cast<unsigned>(database.SQLDialect),
                                       IStatement::PREPARE_PREFETCH_METADATA));
        // The columns as this side reads them: the code and the three figures as 64-bit integers.
        fbclient::Ref<IMessageMetadata> given(d.Statement->getOutputMetadata(st));
        fbclient::Ref<IMetadataBuilder> builder(given->getBuilder(st));
        const unsigned types[kColumns] = {SQL_INT64, SQL_TYPE_DATE, SQL_TYPE_TIME,
                                          SQL_INT64, SQL_INT64,     SQL_INT64};
        const unsigned lengths[kColumns] = {8, 4, 4, 8, 8, 8};
        for (unsigned i = 0; i < kColumns; ++i) {
            builder->setType(st, i, types[i]);
            builder->setLength(st, i, lengths[i]);
            builder->setScale(st, i, 0);
        }
        d.Out.reset(builder->getMetadata(st));
        d.Buffer.resize(d.Out->getMessageLength(st));
        for (unsigned i = 0; i < kColumns; ++i) {
            d.Offset[i] = d.Out->getOffset(st, i);
            d.NullOffset[i] = d.Out->getNullOffset(st, i);
        }
        d.Cursor.reset(d.Statement->openCursor(st, tra, nullptr, nullptr, d.Out.get(), 0));
    } catch (const FbException& e) {
        d.fail(e);
    }
}

TMovementCursor::~TMovementCursor() {
    if (!FImpl) return;
    try {
        // A successful close also releases the result set, so the Ref must give up its pointer or
        // it would be released twice.
        if (FImpl->Cursor) {
            FImpl->Cursor->close(FImpl->Status.get());
            FImpl->Cursor.release();
        }
    } catch (const FbException&) {
    }
}

bool TMovementCursor::Next(TCursorMovement& m) {
    TImpl& d = *FImpl;
    try {
        // Any result but RESULT_OK, such as no more data, ends the reading and leaves m as it was.
        if (d.Cursor->fetchNext(d.Status.get(), d.Buffer.data()) != IStatus::RESULT_OK) return false;
    } catch (const FbException& e) {
        d.fail(e);
    }
    const unsigned char* b = d.Buffer.data();
    // The flag is a short, nonzero for NULL. Test it before using the value's bytes, which mean
    // nothing for a NULL.
    auto isNull = [&](unsigned i) { return load<short>(b + d.NullOffset[i]) != 0; };
    auto int64 = [&](unsigned i) -> std::optional<int64_t> {
        if (isNull(i)) return std::nullopt;
        return load<int64_t>(b + d.Offset[i]);
    };
    m.Codigo = isNull(0) ? 0 : static_cast<int32_t>(load<int64_t>(b + d.Offset[0]));
    m.Date = isNull(1) ? std::nullopt
                       : std::optional<int32_t>(fbtypes::IscDateToDays(load<ISC_DATE>(b + d.Offset[1])));
    m.Time = isNull(2) ? std::nullopt
                       : std::optional<int32_t>(fbtypes::IscTimeToMs(load<ISC_TIME>(b + d.Offset[2])));
    m.Quantity = int64(3);
    m.Before = int64(4);
    m.After = int64(5);
    return true;
}

} // namespace tesvarin
