#include "FbDatabase.h"

#include <algorithm>
#include <cstring>

#include "FbGuard.h"

using namespace Firebird;

namespace demodb {

// The transaction a statement runs in: the open one, or else one of its own, which commit()
// commits and which is rolled back, quietly, when the statement fails.
class FbDatabase::StatementTransaction {
public:
    explicit StatementTransaction(FbDatabase& db) : FDb(db), FOwn(!db.inTransaction()) {
        if (FOwn) FDb.begin();
    }
    ~StatementTransaction() {
        if (FOwn)
            endQuietly(FDb.FTransaction, [](ITransaction* t, ThrowStatusWrapper* st) { t->rollback(st); });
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
    return fbGuard((create ? "creating " : "connecting to ") + name, [&] {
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
        return FbDatabase(create ? provider->createDatabase(&st, name.c_str(), length, buffer)
                                 : provider->attachDatabase(&st, name.c_str(), length, buffer));
    });
}

FbDatabase::FbDatabase(FbDatabase&& other) noexcept = default;

FbDatabase& FbDatabase::operator=(FbDatabase&& other) noexcept {
    if (this != &other) {
        close();
        FAttachment = std::move(other.FAttachment);
        FTransaction = std::move(other.FTransaction);
    }
    return *this;
}

FbDatabase::~FbDatabase() {
    close();
}

void FbDatabase::close() noexcept {
    endQuietly(FTransaction, [](ITransaction* t, ThrowStatusWrapper* st) { t->rollback(st); });
    endQuietly(FAttachment, [](IAttachment* a, ThrowStatusWrapper* st) { a->detach(st); });
}

void FbDatabase::detach() {
    if (FTransaction) commit();
    if (!FAttachment) return;
    fbGuard("disconnecting", [&] {
        fbclient::Status st;
        FAttachment->detach(&st);
        FAttachment.release(); // detach released the interface
    });
}

void FbDatabase::begin() {
    if (FTransaction) throw FbError("a transaction is already open");
    if (!FAttachment) throw FbError("not connected");
    fbGuard("starting a transaction", [&] {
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
    fbGuard(commit ? "committing" : "rolling back", [&] {
        fbclient::Status st;
        if (commit)
            FTransaction->commit(&st);
        else
            FTransaction->rollback(&st);
        FTransaction.release(); // the call released the interface
    });
}

void FbDatabase::execute(const std::string& sql) {
    StatementTransaction transaction(*this);
    fbGuard(sql.substr(0, 80), [&] {
        fbclient::Status st;
        FAttachment->execute(&st, FTransaction.get(), 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr,
                             nullptr, nullptr);
    });
    transaction.commit();
}

std::vector<TextRow> FbDatabase::query(const std::string& sql) {
    StatementTransaction transaction(*this);
    std::vector<TextRow> rows = fbGuard(sql.substr(0, 80), [&] {
        fbclient::Status st;
        fbclient::Ref<IStatement> stmt(FAttachment->prepare(
            &st, FTransaction.get(), 0, sql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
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
        fbclient::Ref<IMessageMetadata> meta(builder->getMetadata(&st));
        std::vector<unsigned char> buffer(meta->getMessageLength(&st));
        std::vector<unsigned> offsets(count), nullOffsets(count);
        for (unsigned i = 0; i < count; ++i) {
            offsets[i] = meta->getOffset(&st, i);
            nullOffsets[i] = meta->getNullOffset(&st, i);
        }
        std::vector<TextRow> fetched;
        fbclient::Ref<IResultSet> cursor(
            stmt->openCursor(&st, FTransaction.get(), nullptr, nullptr, meta.get(), 0));
        while (cursor->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK) {
            TextRow row(count);
            for (unsigned i = 0; i < count; ++i) {
                short isNull;
                std::memcpy(&isNull, &buffer[nullOffsets[i]], sizeof isNull);
                if (isNull) continue;
                unsigned short len;
                std::memcpy(&len, &buffer[offsets[i]], sizeof len);
                row[i] = std::string(reinterpret_cast<const char*>(&buffer[offsets[i] + 2]), len);
            }
            fetched.push_back(std::move(row));
        }
        cursor->close(&st);
        cursor.release(); // close released the interface
        stmt->free(&st);
        stmt.release(); // free released the interface
        return fetched;
    });
    transaction.commit();
    return rows;
}

} // namespace demodb
