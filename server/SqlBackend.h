// What the web server needs of the database behind it: a credentials check and one statement
// run with the caller's credentials, each on a connection of those credentials (one the backend
// may have kept from an earlier call with the same ones).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/dataset/DataPacket.h"

class TStatementControl;

// Takes a statement's rows while they are read, so that its reply can be written as they come.
class IRowSink {
public:
    virtual ~IRowSink() = default;
    // The columns are known, before any row: the fields, and for each column the most bytes one
    // of its values can take (SIZE_MAX: no bound). Whether the rows are to come in batches;
    // otherwise they come whole in the result.
    virtual bool Columns(const TDataPacket& fields, const std::vector<size_t>& maxValueBytes) = 0;
    // The next rows, in order. It may throw to stop the statement.
    virtual void Batch(TDataPacket rows) = 0;
};

struct TStatementResult {
    // The rows of a statement that returns a result set, or null for any other statement; the
    // fields alone when the rows went to the run's sink.
    std::shared_ptr<const TDataPacket> Rows;
    bool Batched = false; // the rows went to the run's sink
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
    // transaction, and none that calls a generator or is an EXECUTE BLOCK; anything else is
    // refused before it runs. True: any statement runs.
    bool ReadWrite = false;
    // The watch over the running statement (time, reply size, cancelling); none in tests that
    // need no limits.
    TStatementControl* Control = nullptr;
    // Where the rows may go while they are read; a backend may leave it aside and return them
    // whole.
    IRowSink* Sink = nullptr;
    AnsiString Role{}; // the SQL role to attach with; empty: none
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
