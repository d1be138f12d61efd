#include "platform/firebird/IBTransaction.h"

#include <ibase.h>

#include "platform/core/Exception.h"
#include "platform/firebird/IBDatabase.h"

using namespace Firebird;

TIBTransaction::TIBTransaction(AnsiString name) : Name(std::move(name)) {}

TIBTransaction::~TIBTransaction() {
    // Rolls back while the database pointer is still set, and only then leaves the database's
    // list.
    forceRollback();
    if (FDatabase) FDatabase->removeTransaction(this);
}

AnsiString TIBTransaction::ErrorPrefix() const {
    return Name.empty() ? AnsiString() : Name + ": ";
}

void TIBTransaction::IBError(const AnsiString& text) const {
    throw EIBError(ErrorPrefix() + text);
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
    if (database == FDatabase) return;
    // The open transaction belongs to the old database, so it ends before the switch. If the
    // rollback throws, the old assignment stays.
    if (InTransaction()) Rollback();
    if (FDatabase) FDatabase->removeTransaction(this);
    FDatabase = database;
    if (FDatabase) FDatabase->addTransaction(this);
}

// The pointer is borrowed: it ends with the next commit, rollback or lost connection.
Firebird::ITransaction* TIBTransaction::Handle() const {
    if (!InTransaction()) IBError("Transaction is not active");
    return FTransaction.get();
}

void TIBTransaction::StartTransaction() {
    if (InTransaction()) IBError("Transaction is active");
    if (!FDatabase) IBError("Database not assigned");
    if (!FDatabase->HandleOpen()) IBError("Database not connected");
    auto start = [this] {
        const auto watch = FDatabase->WatchExchange();
        fbclient::Status status;
        static const unsigned char kReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                                  isc_tpb_rec_version, isc_tpb_wait};
        FTransaction.reset(
            ReadOnly ? FDatabase->Attachment()->startTransaction(&status, sizeof kReadOnly, kReadOnly)
                     : FDatabase->Attachment()->startTransaction(&status, 0, nullptr));
        FRanStatement = false;
    };
    try {
        try {
            FDatabase->Exchange(start);
        } catch (const FbException& e) {
            // The connection was lost since its last use (the server restarted, the attachment was
            // killed): nothing has run in this transaction, so it is connected again and started
            // once more without a word. A failed connect reports why it cannot connect.
            if (!FDatabase->ReconnectAfterLoss(e.getStatus())) throw;
            FDatabase->Exchange(start);
        }
    } catch (const FbException& e) {
        AnsiString text = FDatabase->FailureText(e.getStatus());
        FDatabase->ForgetLostConnection(e.getStatus());
        IBError(text);
    }
}

void TIBTransaction::Commit() {
    if (!InTransaction()) IBError("Transaction is not active");
    auto commit = [this] {
        const auto watch = FDatabase ? FDatabase->WatchExchange() : fbclient::TStallWatch::TScope::None();
        fbclient::Status status;
        FTransaction.Commit(&status);
    };
    try {
        if (FDatabase)
            FDatabase->Exchange(commit);
        else
            commit();
    } catch (const FbException& e) {
        // A failed commit leaves the transaction open; the next rollback ends it. A broken
        // connection takes it along.
        AnsiString text =
            FDatabase ? FDatabase->FailureText(e.getStatus()) : fbclient::StatusText(e.getStatus());
        if (FDatabase) FDatabase->ForgetLostConnection(e.getStatus());
        IBError(text);
    }
}

void TIBTransaction::Rollback() {
    if (!InTransaction()) IBError("Transaction is not active");
    auto rollback = [this] {
        const auto watch = FDatabase ? FDatabase->WatchExchange() : fbclient::TStallWatch::TScope::None();
        fbclient::Status status;
        FTransaction.End(&status);
    };
    try {
        if (FDatabase)
            FDatabase->Exchange(rollback);
        else
            rollback();
    } catch (const FbException& e) {
        // A transaction that cannot be rolled back (its connection broke) is gone all the same.
        AnsiString text =
            FDatabase ? FDatabase->FailureText(e.getStatus()) : fbclient::StatusText(e.getStatus());
        FTransaction.reset();
        if (FDatabase) FDatabase->ForgetLostConnection(e.getStatus());
        IBError(text);
    }
}

// Setting the present state again does nothing, unlike StartTransaction and Rollback, which throw.
void TIBTransaction::SetActive(bool value) {
    if (value) {
        if (!InTransaction()) StartTransaction();
    } else if (InTransaction()) {
        Rollback();
    }
}

void TIBTransaction::forceRollback() {
    if (!InTransaction()) return;
    try {
        Rollback();
    } catch (...) {
        // Given up on quietly, whatever the reason (the connection broke, no thread to run it on).
    }
}

// Does not call removeTransaction, as the database itself is the caller; clearing the pointer
// keeps the destructor from reaching it later.
void TIBTransaction::databaseDestroyed() {
    FTransaction.reset();
    FDatabase = nullptr;
}
