#include "platform/firebird/IBCursor.h"

#include "platform/core/Exception.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"

using namespace Firebird;

namespace {
// Rows fetched at a time.
constexpr size_t kBatchRows = 256;
} // namespace

TIBCursor::TIBCursor(TIBDatabase& database, TIBTransaction& transaction, const std::string& sql,
                     const unsigned* types, const unsigned* lengths, unsigned count)
    : FDatabase(database) {
    if (!database.HandleOpen()) database.SetConnected(true);
    if (!transaction.InTransaction()) transaction.StartTransaction();
    ThrowStatusWrapper* st = FStatus.get();
    try {
        ITransaction* tra = transaction.Handle();
        FStatement.emplace(st, database.Attachment(), tra, sql, database.StatementDialect());
        FOut = fbclient::TRowMessage::Output(st, FStatement->get(), types, lengths, count);
        FCursor.emplace(st, FStatement->get(), tra, nullptr, nullptr, FOut);
    } catch (const FbException& e) {
        fail(e);
    }
}

TIBCursor::~TIBCursor() = default;

void TIBCursor::fail(const FbException& e) {
    const AnsiString text = fbclient::StatusText(e.getStatus());
    FDatabase.ForgetLostConnection(e.getStatus());
    throw EIBError(text);
}

const unsigned char* TIBCursor::Next() {
    if (FTaken == FRows) {
        try {
            FRows = FCursor->Fetch(FStatus.get(), FBatch, kBatchRows);
        } catch (const FbException& e) {
            FRows = 0;
            fail(e);
        }
        FTaken = 0;
        if (FRows == 0) return nullptr;
    }
    return FBatch.data() + FTaken++ * FOut.Length();
}
