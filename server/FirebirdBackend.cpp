#include "FirebirdBackend.h"

#include "platform/core/Exception.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "platform/firebird/IBTransaction.h"

namespace {

void configure(TIBDatabase& db, const AnsiString& database, const AnsiString& user,
               const AnsiString& password) {
    db.DatabaseName = database;
    db.Params.Clear();
    db.Params.Add("user_name=" + user);
    db.Params.Add("password=" + password);
}

// Whether the statement returns rows (a select, or a procedure call with outputs).
bool returnsRows(TIBDatabase& db, TIBTransaction& transaction, const AnsiString& sql) {
    using namespace Firebird;
    fbclient::Status status;
    try {
        fbclient::Ref<IStatement> stmt(db.Attachment()->prepare(&status, transaction.Handle(), 0, sql.c_str(),
                                                                3, IStatement::PREPARE_PREFETCH_METADATA));
        fbclient::Ref<IMessageMetadata> out(stmt->getOutputMetadata(&status));
        bool rows =
            (stmt->getFlags(&status) & IStatement::FLAG_HAS_CURSOR) != 0 || out->getCount(&status) > 0;
        stmt->free(&status);
        stmt.release();
        return rows;
    } catch (const FbException& e) {
        throw Exception(fbclient::StatusText(e.getStatus()));
    }
}

// Runs a statement without a result set.
void executeStatement(TIBDatabase& db, TIBTransaction& transaction, const AnsiString& sql) {
    using namespace Firebird;
    fbclient::Status status;
    try {
        db.Attachment()->execute(&status, transaction.Handle(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr,
                                 nullptr);
    } catch (const FbException& e) {
        throw Exception(fbclient::StatusText(e.getStatus()));
    }
}

} // namespace

bool TFirebirdBackend::Login(const AnsiString& database, const AnsiString& user, const AnsiString& password) {
    TIBDatabase db;
    configure(db, database, user, password);
    try {
        db.SetConnected(true);
    } catch (const Exception&) {
        return false;
    }
    db.SetConnected(false);
    return true;
}

TStatementResult TFirebirdBackend::Run(const AnsiString& database, const AnsiString& user,
                                       const AnsiString& password, const AnsiString& sql) {
    TIBDatabase db;
    configure(db, database, user, password);
    db.SetConnected(true);
    TIBTransaction transaction;
    transaction.SetDefaultDatabase(&db);
    transaction.StartTransaction();
    // An error leaves the transaction open; disconnecting rolls it back.
    TStatementResult result;
    if (returnsRows(db, transaction, sql)) {
        TIBDirectDataSet statement;
        statement.Database = &db;
        statement.Transaction = &transaction;
        statement.SQL = sql;
        statement.Open();
        result.Rows = statement.Packet();
    } else {
        executeStatement(db, transaction, sql);
        result.Text = "OK";
    }
    transaction.Commit();
    return result;
}
