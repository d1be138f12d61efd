// The transaction component over Firebird's client library: a default database, start, commit
// and rollback, and Active (written true it starts a transaction when none is open, written
// false it rolls back the open one).
#pragma once

#include "platform/fbclient/FbClient.h"

class TIBDatabase;

// What ends a transaction when its datasets close; the system's transactions use saNone.
enum class TAutoStopAction { saNone, saRollback, saCommit, saRollbackRetaining, saCommitRetaining };

class TIBTransaction {
public:
    explicit TIBTransaction(AnsiString name = "");
    virtual ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    AnsiString Name;
    TAutoStopAction AutoStopAction = TAutoStopAction::saNone;
    // Transactions started while this is set only read (read committed, record versions); the
    // database refuses every change made in them.
    bool ReadOnly = false;

    TIBDatabase* DefaultDatabase() const { return FDatabase; }
    // Changing the database of an open transaction rolls it back first.
    void SetDefaultDatabase(TIBDatabase* database);

    bool InTransaction() const { return FTransaction.get() != nullptr; }
    // Whether a statement has run in the open transaction; a dataset notes each one it runs.
    bool RanStatement() const { return FRanStatement; }
    void NoteStatement() { FRanStatement = true; }
    // Starts a transaction on the connected default database; "<Name>: Transaction is active"
    // when one is open, "<Name>: Database not assigned" / "<Name>: Database not connected". A
    // connection found lost is connected again once, quietly.
    void StartTransaction();
    // "<Name>: Transaction is not active" when none is open; the client's error otherwise.
    void Commit();
    void Rollback();

    // The base Active.
    bool Active() const { return InTransaction(); }
    void SetActive(bool value);

    // The open transaction; "<Name>: Transaction is not active" when none is open.
    Firebird::ITransaction* Handle() const;

    AnsiString ErrorPrefix() const;
    [[noreturn]] void IBError(const AnsiString& text) const;

private:
    friend class TIBDatabase;
    // The database goes away or disconnects: the transaction is ended without a word.
    void forceRollback();
    void databaseDestroyed();
    // The connection broke: the transaction is gone with it.
    void connectionLost() { FTransaction.reset(); }

    TIBDatabase* FDatabase = nullptr;
    fbclient::Ref<Firebird::ITransaction> FTransaction;
    bool FRanStatement = false;
};
