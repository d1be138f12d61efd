#include "FbDatabase.h"

#include <algorithm>

#include "platform/fbclient/Statement.h"

using namespace Firebird;

namespace demodb {

namespace {
// Runs f; Firebird's exception in it becomes EIBError("<what>: <the client's text on one line>").
template <typename F> decltype(auto) guard(const std::string& what, F&& f) {
    return fbclient::Guard(what + ": ", std::forward<F>(f), true);
}
} // namespace

// The transaction a statement runs in: the open one, or else one of its own, which commit()
// commits and which is rolled back, quietly, when the statement fails.
class FbDatabase::StatementTransaction {
public:
    explicit StatementTransaction(FbDatabase& db) : FDb(db), FOwn(!db.inTransaction()) {
        if (FOwn) FDb.begin();
    }
    ~StatementTransaction() {
        if (FOwn) FDb.FTransaction.EndQuietly();
    }
    StatementTransaction(const StatementTransaction&) = delete;
    StatementTransaction& operator=(const StatementTransaction&) = delete;
    void commit() {
        if (FOwn) FDb.commit();
    }

private:
    FbDatabase& FDb;
    const bool FOwn;
};

FbDatabase FbDatabase::create(const std::string& name, const ConnectOptions& options,
                              const CreateOptions& create) {
    return open(name, options, &create);
}

FbDatabase FbDatabase::attach(const std::string& name, const ConnectOptions& options) {
    return open(name, options, nullptr);
}

FbDatabase FbDatabase::open(const std::string& name, const ConnectOptions& options,
                            const CreateOptions* create) {
    return guard((create ? "creating " : "connecting to ") + name, [&] {
        fbclient::Status st;
        fbclient::Ref<IXpbBuilder> dpb(fbclient::Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0));
        if (!options.user.empty()) dpb->insertString(&st, isc_dpb_user_name, options.user.c_str());
        if (!options.password.empty()) dpb->insertString(&st, isc_dpb_password, options.password.c_str());
        if (!options.charset.empty()) dpb->insertString(&st, isc_dpb_lc_ctype, options.charset.c_str());
        if (create) {
            dpb->insertInt(&st, isc_dpb_page_size, static_cast<int>(create->pageSize));
            dpb->insertInt(&st, isc_dpb_sql_dialect, create->dialect);
            if (!options.charset.empty())
                dpb->insertString(&st, isc_dpb_set_db_charset, options.charset.c_str());
            dpb->insertInt(&st, isc_dpb_force_write, create->forcedWrites ? 1 : 0);
        }
        const unsigned length = dpb->getBufferLength(&st);
        const unsigned char* buffer = dpb->getBuffer(&st);
        fbclient::Ref<IProvider> provider(fbclient::Master()->getDispatcher());
        fbclient::Ref<IAttachment> attachment(
            create ? provider->createDatabase(&st, name.c_str(), length, buffer)
                   : provider->attachDatabase(&st, name.c_str(), length, buffer));
        const unsigned dialect = fbclient::DatabaseDialect(&st, attachment.get());
        return FbDatabase(attachment.release(), dialect);
    });
}

FbDatabase::FbDatabase(FbDatabase&& other) noexcept = default;

FbDatabase& FbDatabase::operator=(FbDatabase&& other) noexcept {
    if (this != &other) {
        close();
        FAttachment = std::move(other.FAttachment);
        FTransaction = std::move(other.FTransaction);
        FDialect = other.FDialect;
    }
    return *this;
}

FbDatabase::~FbDatabase() {
    close();
}

void FbDatabase::close() noexcept {
    FTransaction.EndQuietly(); // rolled back
    FAttachment.EndQuietly();  // detached
}

void FbDatabase::detach() {
    if (FTransaction) commit();
    if (!FAttachment) return;
    guard("disconnecting", [&] {
        fbclient::Status st;
        FAttachment.End(&st);
    });
}

void FbDatabase::begin() {
    if (FTransaction) throw EIBError("a transaction is already open");
    if (!FAttachment) throw EIBError("not connected");
    guard("starting a transaction", [&] {
        fbclient::Status st;
        FTransaction.reset(FAttachment->startTransaction(&st, 0, nullptr));
    });
}

void FbDatabase::commit() {
    endTransaction(true);
}

void FbDatabase::rollback() {
    endTransaction(false);
}

void FbDatabase::endTransaction(bool commit) {
    if (!FTransaction) return;
    guard(commit ? "committing" : "rolling back", [&] {
        fbclient::Status st;
        if (commit)
            FTransaction.Commit(&st);
        else
            FTransaction.End(&st);
    });
}

void FbDatabase::execute(const std::string& sql) {
    StatementTransaction transaction(*this);
    guard(sql.substr(0, 80), [&] {
        fbclient::Status st;
        FAttachment->execute(&st, FTransaction.get(), 0, sql.c_str(), FDialect, nullptr, nullptr, nullptr,
                             nullptr);
    });
    transaction.commit();
}

std::vector<TextRow> FbDatabase::query(const std::string& sql) {
    StatementTransaction transaction(*this);
    std::vector<TextRow> rows = guard(sql.substr(0, 80), [&] {
        fbclient::Status st;
        fbclient::TStatement stmt(&st, FAttachment.get(), FTransaction.get(), sql, FDialect);
        fbclient::Ref<IMessageMetadata> described(stmt->getOutputMetadata(&st));
        const unsigned count = described->getCount(&st);
        // Ask for every column as VARCHAR: the engine converts the values to text.
        fbclient::Ref<IMetadataBuilder> builder(described->getBuilder(&st));
        for (unsigned i = 0; i < count; ++i) {
            const unsigned type = described->getType(&st, i);
            const unsigned length = described->getLength(&st, i);
            builder->setType(&st, i, SQL_VARYING + 1);
            if (type != SQL_VARYING && type != SQL_TEXT) builder->setCharSet(&st, i, 0);
            builder->setLength(&st, i, std::max(length, 64u));
        }
        const fbclient::TRowMessage out(&st, builder->getMetadata(&st));
        std::vector<TextRow> fetched;
        fbclient::TCursor cursor(&st, stmt.get(), FTransaction.get(), nullptr, nullptr, out);
        std::vector<unsigned char> batch;
        while (const size_t n = cursor.Fetch(&st, batch, 64))
            for (size_t r = 0; r < n; ++r) {
                const unsigned char* row = batch.data() + r * out.Length();
                TextRow values(count);
                for (unsigned i = 0; i < count; ++i) {
                    if (out.IsNull(row, i)) continue;
                    const auto len = out.Value<unsigned short>(row, i);
                    values[i] = std::string(reinterpret_cast<const char*>(row + out.Offset(i) + 2), len);
                }
                fetched.push_back(std::move(values));
            }
        cursor.Close(&st);
        stmt.End(&st);
        return fetched;
    });
    transaction.commit();
    return rows;
}

} // namespace demodb
