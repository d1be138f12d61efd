#include "viewer/tableaudit/ProductNames.h"

#include <optional>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/fbclient/Statement.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"

using namespace Firebird;

namespace {
constexpr const char* kStatement = "SELECT CODIGO, NOME FROM PRODUTOS WHERE CODIGO IS NOT NULL";
constexpr size_t kBatchRows = 256;
constexpr unsigned kNameBytes = 1024; // room for any VARCHAR the host gives NOME
} // namespace

struct TProductNames::TImpl {
    TIBDatabase* Database = nullptr;
    fbclient::Status Status;
    std::optional<fbclient::TStatement> Statement;
    fbclient::TRowMessage Out;
    std::optional<fbclient::TCursor> Cursor;
    std::vector<unsigned char> Batch;
    size_t Rows = 0, Taken = 0;

    [[noreturn]] void fail(const FbException& e) {
        const AnsiString text = fbclient::StatusText(e.getStatus());
        Database->ForgetLostConnection(e.getStatus());
        throw EIBError(text);
    }
};

TProductNames::TProductNames(TIBDatabase& database, TIBTransaction& transaction) : FImpl(new TImpl) {
    TImpl& d = *FImpl;
    d.Database = &database;
    if (!database.HandleOpen()) database.SetConnected(true);
    if (!transaction.InTransaction()) transaction.StartTransaction();
    ThrowStatusWrapper* st = d.Status.get();
    try {
        ITransaction* tra = transaction.Handle();
        d.Statement.emplace(st, database.Attachment(), tra, kStatement, database.StatementDialect());
        const unsigned types[2] = {SQL_INT64, SQL_VARYING};
        const unsigned lengths[2] = {8, kNameBytes};
        d.Out = fbclient::TRowMessage::Output(st, d.Statement->get(), types, lengths, 2);
        d.Cursor.emplace(st, d.Statement->get(), tra, nullptr, nullptr, d.Out);
    } catch (const FbException& e) {
        d.fail(e);
    }
}

TProductNames::~TProductNames() = default;

bool TProductNames::Next(int32_t& code, AnsiString& name) {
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
    code = static_cast<int32_t>(d.Out.Value<int64_t>(b, 0));
    name.clear();
    if (!d.Out.IsNull(b, 1)) {
        const auto length = fbclient::TRowMessage::Load<uint16_t>(b + d.Out.Offset(1));
        name.assign(reinterpret_cast<const char*>(b + d.Out.Offset(1) + 2),
                    std::min<unsigned>(length, kNameBytes));
    }
    return true;
}
