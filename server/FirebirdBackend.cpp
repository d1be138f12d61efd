#include "FirebirdBackend.h"

#include <ibase.h>

#include "RunningStatements.h"
#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "platform/firebird/IBTransaction.h"

namespace {

// What a row costs in a reply beyond its values (row markers, attribute names), at the least.
constexpr size_t kRowOverhead = 8;

void configure(TIBDatabase& db, const AnsiString& database, const AnsiString& user,
               const AnsiString& password) {
    db.DatabaseName = database;
    db.Params.Clear();
    db.Params.Add("user_name=" + user);
    db.Params.Add("password=" + password);
}

struct TPrepared {
    unsigned Type = 0; // Firebird's statement type (isc_info_sql_stmt_...)
    bool Rows = false; // returns rows: a select, or a procedure call with outputs
};

TPrepared prepare(TIBDatabase& db, TIBTransaction& transaction, const AnsiString& sql) {
    using namespace Firebird;
    fbclient::Status status;
    try {
        fbclient::Ref<IStatement> stmt(
            db.Attachment()->prepare(&status, transaction.Handle(), static_cast<unsigned>(sql.size()),
                                     sql.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA));
        fbclient::Ref<IMessageMetadata> out(stmt->getOutputMetadata(&status));
        TPrepared p;
        p.Type = stmt->getType(&status);
        p.Rows = (stmt->getFlags(&status) & IStatement::FLAG_HAS_CURSOR) != 0 || out->getCount(&status) > 0;
        stmt->free(&status);
        stmt.release();
        return p;
    } catch (const FbException& e) {
        throw Exception(fbclient::StatusText(e.getStatus()));
    }
}

// Runs a statement without a result set.
void executeStatement(TIBDatabase& db, TIBTransaction& transaction, const AnsiString& sql) {
    using namespace Firebird;
    fbclient::Status status;
    try {
        db.Attachment()->execute(&status, transaction.Handle(), static_cast<unsigned>(sql.size()),
                                 sql.c_str(), 3, nullptr, nullptr, nullptr, nullptr);
    } catch (const FbException& e) {
        throw Exception(fbclient::StatusText(e.getStatus()));
    }
}

// Lends the open attachment's cancel operation to the statement's control while it is in scope.
class TCancelScope {
public:
    TCancelScope(TStatementControl* control, Firebird::IAttachment* attachment)
        : FControl(control), FAttachment(attachment) {
        if (!FControl) return;
        // Held while lent, so that a connection forgotten as lost cannot take it away underneath.
        FAttachment->addRef();
        FControl->SetCancel([attachment] {
            try {
                fbclient::Status status;
                attachment->cancelOperation(&status, fb_cancel_raise);
            } catch (const Firebird::FbException&) {
                // nothing was running on it: the next row check ends the statement
            }
        });
    }
    ~TCancelScope() {
        if (!FControl) return;
        FControl->ClearCancel();
        FAttachment->release();
    }
    TCancelScope(const TCancelScope&) = delete;
    TCancelScope& operator=(const TCancelScope&) = delete;

private:
    TStatementControl* FControl;
    Firebird::IAttachment* FAttachment;
};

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

TStatementResult TFirebirdBackend::Run(const TStatementRun& run) {
    TIBDatabase db;
    configure(db, run.Database, run.User, run.Password);
    db.SetConnected(true);
    TIBTransaction transaction;
    transaction.ReadOnly = !run.ReadWrite;
    transaction.SetDefaultDatabase(&db);
    // Declared after the database and the transaction: the cancel is taken back before the
    // transaction is rolled back and the connection closes, which a repeated cancel would hit.
    TCancelScope cancel(run.Control, db.Attachment());
    if (run.Control) run.Control->ThrowIfCancelled();
    transaction.StartTransaction();
    // An error leaves the transaction open; disconnecting rolls it back.
    const TPrepared prepared = prepare(db, transaction, run.Sql);
    if (!run.ReadWrite && prepared.Type != isc_info_sql_stmt_select)
        throw Exception(
            "Este servidor s\xF3 executa consultas (SELECT); a instru\xE7\xE3o n\xE3o foi executada");
    TStatementResult result;
    if (prepared.Rows) {
        TIBDirectDataSet statement;
        statement.Database = &db;
        statement.Transaction = &transaction;
        statement.SQL = run.Sql;
        if (run.Control)
            statement.OnRow = [control = run.Control](size_t bytes) {
                control->AddReplyBytes(bytes + kRowOverhead);
            };
        if (run.Sink) {
            statement.OnColumns = [&](const TDataPacket& fields, const std::vector<size_t>& maxValueBytes) {
                result.Batched = run.Sink->Columns(fields, maxValueBytes);
                return result.Batched;
            };
            statement.OnBatch = [&](TDataPacket rows) { run.Sink->Batch(std::move(rows)); };
        }
        statement.Open();
        result.Rows = statement.Packet();
    } else {
        executeStatement(db, transaction, run.Sql);
        result.Text = "OK";
    }
    transaction.Commit();
    return result;
}
