// A small owner of one Firebird attachment and its transaction, through Firebird's C++ API,
// for the tools and test helpers that create, fill and read databases. Errors are FbError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Firebird {
class IAttachment;
class IMaster;
class ITransaction;
class IStatus;
} // namespace Firebird

namespace demodb {

class FbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConnectOptions {
    std::string user = "SYSDBA"; // embedded: becomes the current user, no password check
    std::string password;        // empty: none sent
    std::string charset = "WIN1252";
};

struct CreateOptions {
    unsigned pageSize = 8192;
    bool forcedWrites = true; // off makes bulk loads of throw-away databases much faster
};

// One row of a query with every value as text (NULL as nullopt): integers in decimal, dates as
// YYYY-MM-DD, times as HH:MM:SS.FFFF, text as stored (Windows-1252 bytes).
using TextRow = std::vector<std::optional<std::string>>;

class FbDatabase {
public:
    // Creates a new database (an embedded file when the name has no host part) with the default
    // character set WIN1252 and SQL dialect 3. Fails when the file exists.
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
    bool inTransaction() const { return FTransaction != nullptr; }

    void detach();

    Firebird::IAttachment* attachment() const { return FAttachment; }
    Firebird::ITransaction* transaction() const { return FTransaction; }

    static Firebird::IMaster* master();
    // The text of a failed call's status vector.
    static std::string formatStatus(Firebird::IStatus* status);

private:
    explicit FbDatabase(Firebird::IAttachment* attachment) : FAttachment(attachment) {}
    void release() noexcept;

    Firebird::IAttachment* FAttachment = nullptr;
    Firebird::ITransaction* FTransaction = nullptr;
};

} // namespace demodb
