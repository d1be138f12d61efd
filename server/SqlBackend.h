// What the web server needs of the database behind it: a credentials check and one statement
// run with the caller's credentials. Every call opens its own connection; the server keeps none.
#pragma once

#include <memory>

#include "platform/core/Cp1252.h"
#include "platform/dataset/DataPacket.h"

class TStatementControl;

struct TStatementResult {
    // The rows of a statement that returns a result set, or null for any other statement.
    std::shared_ptr<const TDataPacket> Rows;
    // A short text for a statement without a result set.
    AnsiString Text;
};

// One statement as the server runs it.
struct TStatementRun {
    AnsiString Database; // the connection name (a path opens the file in-process, host:path a server)
    AnsiString User;
    AnsiString Password;
    AnsiString Sql;
    // False: only a statement that the database prepares as a SELECT runs, in a read-only
    // transaction; anything else is refused before it runs. True: any statement runs.
    bool ReadWrite = false;
    // The watch over the running statement (time, reply size, cancelling); none in tests that
    // need no limits.
    TStatementControl* Control = nullptr;
};

class ISqlBackend {
public:
    virtual ~ISqlBackend() = default;
    // Whether the database accepts the credentials.
    virtual bool Login(const AnsiString& database, const AnsiString& user, const AnsiString& password) = 0;
    // Runs the statement in a transaction of its own, committed when it succeeds; the database's
    // error passes out as an Exception whose message is the database's text.
    virtual TStatementResult Run(const TStatementRun& run) = 0;
};
