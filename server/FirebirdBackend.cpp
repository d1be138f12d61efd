#include "FirebirdBackend.h"

#include <ibase.h>

#include "ReadOnlyGuard.h"
#include "RunningStatements.h"
#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/fbclient/Statement.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "platform/firebird/IBTransaction.h"

namespace {

// What a row costs in a reply beyond its values (row markers, attribute names), at the least.
constexpr size_t kRowOverhead = 8;

const char* const kOnlySelects = "Este servidor s\xF3 executa consultas (SELECT)";

struct TPrepared {
    bool Rows = false; // returns rows: a select, or a procedure call with outputs
};

TPrepared prepare(TIBDatabase& db, TIBTransaction& transaction, const AnsiString& sql) {
    return fbclient::Guard({}, [&] {
        fbclient::Status status;
        fbclient::TStatement stmt(&status, db.Attachment(), transaction.Handle(), sql, db.StatementDialect());
        TPrepared p;
        p.Rows = stmt.HasCursor(&status) || fbclient::TRowMessage::Output(&status, stmt.get()).Count() > 0;
        stmt.End(&status);
        return p;
    });
}

// Runs a statement without a result set.
void executeStatement(TIBDatabase& db, TIBTransaction& transaction, const AnsiString& sql) {
    fbclient::Guard({}, [&] {
        fbclient::Status status;
        db.Attachment()->execute(&status, transaction.Handle(), static_cast<unsigned>(sql.size()),
                                 sql.c_str(), db.StatementDialect(), nullptr, nullptr, nullptr, nullptr);
    });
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
    try {
        FPool.Acquire({database, user, {}}, password);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

TStatementResult TFirebirdBackend::Run(const TStatementRun& run) {
    if (!run.ReadWrite) {
        // A read-only transaction does not hold a generator back: calls of one are refused.
        const std::string_view refused = RefusedReadOnlyConstruct(run.Sql);
        if (refused == "EXECUTE BLOCK")
            throw Exception(AnsiString(kOnlySelects) +
                            "; a instru\xE7\xE3o \xE9 um EXECUTE BLOCK e n\xE3o foi executada");
        if (!refused.empty())
            throw Exception(AnsiString(kOnlySelects) + "; a instru\xE7\xE3o chama " + AnsiString(refused) +
                            " e n\xE3o foi executada");
    }
    TAttachmentPool::TLease lease = FPool.Acquire({run.Database, run.User, run.Role}, run.Password);
    TIBDatabase& db = lease.Database();
    // Any failure from here on may leave the attachment in a state the next request must not
    // meet (a cancel still raised, a statement half read): it is detached, not kept.
    bool reusable = false;
    struct Keep {
        TAttachmentPool::TLease& Lease;
        const bool& Reusable;
        const TStatementControl* Control;
        // Runs once the cancel has been taken back: a cancel that came at any time before, even
        // after the statement ended, may have reached the attachment.
        ~Keep() {
            if (!Reusable || (Control && Control->Cancelled())) Lease.Fail();
        }
    } keep{lease, reusable, run.Control};
    TIBTransaction transaction;
    transaction.ReadOnly = !run.ReadWrite;
    transaction.SetDefaultDatabase(&db);
    // Declared after the attachment and the transaction: the cancel is taken back before the
    // transaction is rolled back and the attachment goes back, which a repeated cancel would hit.
    TCancelScope cancel(run.Control, db.Attachment());
    if (run.Control) run.Control->ThrowIfCancelled();
    transaction.StartTransaction();
    // A lost attachment is not connected again underneath the statement: the pooled one holds no
    // password, and its cancel is the one lent to the statement's control. The request fails and
    // the attachment is dropped (a kept one idle for a while is pinged before it is lent).
    transaction.NoteStatement();
    // An error leaves the transaction open; the transaction's end rolls it back. A read-only
    // server runs only selects, whose type the dataset checks once it has prepared them; any
    // other statement is prepared first to learn whether it returns rows.
    const bool rows = !run.ReadWrite || prepare(db, transaction, run.Sql).Rows;
    TStatementResult result;
    if (rows) {
        TIBDirectDataSet statement;
        statement.Database = &db;
        statement.Transaction = &transaction;
        statement.SQL = run.Sql;
        if (!run.ReadWrite)
            statement.OnPrepared = [](unsigned type) {
                if (type != isc_info_sql_stmt_select)
                    throw Exception(AnsiString(kOnlySelects) + "; a instru\xE7\xE3o n\xE3o foi executada");
            };
        if (run.Control)
            statement.OnRow = [control = run.Control, &result](size_t bytes) {
                // Rows that go to the sink are counted there, as the reply's own bytes; rows held
                // whole are counted here, at the least they can take, while they are read.
                if (!result.Batched)
                    control->AddReplyBytes(bytes + kRowOverhead);
                else
                    control->ThrowIfCancelled();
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
    reusable = true;
    return result;
}
