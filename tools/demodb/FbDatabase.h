// A small owner of one Firebird attachment and its transaction, through Firebird's C++ API,
// for the tools and test helpers that create, fill and read databases. Errors are EIBError, with
// what was being done and the client library's text on one line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"

namespace demodb {

struct ConnectOptions {
    std::string user = "SYSDBA"; // embedded: becomes the current user, no password check
    std::string password;        // empty: none sent
    std::string charset = "WIN1252";
};

struct CreateOptions {
    unsigned pageSize = 8192;
    bool forcedWrites = true; // off makes bulk loads of throw-away databases much faster
    int dialect = 3;          // the database's SQL dialect
};

// One row of a query with every value as text (NULL as nullopt): integers in decimal, dates as
// YYYY-MM-DD, times as HH:MM:SS.FFFF, text as stored (Windows-1252 bytes).
using TextRow = std::vector<std::optional<std::string>>;

class FbDatabase {
public:
    // Creates a new database (an embedded file when the name has no host part) with the default
    // character set WIN1252 and SQL dialect 3 (unless told). Fails when the file exists.
    static FbDatabase create(const std::string& name, const ConnectOptions& options = {},
                             const CreateOptions& create = {});
    static FbDatabase attach(const std::string& name, const ConnectOptions& options = {});

    FbDatabase(FbDatabase&& other) noexcept;
    FbDatabase& operator=(FbDatabase&& other) noexcept;
    FbDatabase(const FbDatabase&) = delete;
    FbDatabase& operator=(const FbDatabase&) = delete;
    ~FbDatabase(); // rolls back an open transaction and detaches, ignoring errors

    // Runs one statement. Inside begin()/commit() it joins that transaction; otherwise it runs
    // in a transaction of its own that is committed at once.
    void execute(const std::string& sql);
    // Runs a SELECT and returns all its rows, values as text (see TextRow).
    std::vector<TextRow> query(const std::string& sql);

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return static_cast<bool>(FTransaction); }

    void detach();

    Firebird::IAttachment* attachment() const { return FAttachment.get(); }
    // The SQL dialect of the database, which its statements are prepared in.
    unsigned dialect() const { return FDialect; }
    Firebird::ITransaction* transaction() const { return FTransaction.get(); }

private:
    class StatementTransaction;

    FbDatabase(Firebird::IAttachment* attachment, unsigned dialect)
        : FAttachment(attachment), FDialect(dialect) {}
    // create (with its settings) or attach.
    static FbDatabase open(const std::string& name, const ConnectOptions& options,
                           const CreateOptions* create);
    void endTransaction(bool commit);
    void close() noexcept;

    fbclient::Ref<Firebird::IAttachment> FAttachment;
    fbclient::Ref<Firebird::ITransaction> FTransaction;
    unsigned FDialect = 3;
};

} // namespace demodb
