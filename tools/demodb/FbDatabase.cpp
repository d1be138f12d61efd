#include "FbDatabase.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "FbStatus.h"

using namespace Firebird;

namespace demodb {

namespace {

// Owns an IXpbBuilder.
struct XpbDeleter {
    void operator()(IXpbBuilder* x) const noexcept { x->dispose(); }
};
using Xpb = std::unique_ptr<IXpbBuilder, XpbDeleter>;

Xpb makeDpb(const ConnectOptions& options) {
    FbStatus st;
    Xpb dpb(FbDatabase::master()->getUtilInterface()->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0));
    if (!options.user.empty()) dpb->insertString(st.get(), isc_dpb_user_name, options.user.c_str());
    if (!options.password.empty()) dpb->insertString(st.get(), isc_dpb_password, options.password.c_str());
    if (!options.charset.empty()) dpb->insertString(st.get(), isc_dpb_lc_ctype, options.charset.c_str());
    return dpb;
}

// Releases a reference-counted interface on scope exit unless it was handed on.
template <typename T> struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->release();
    }
    T* take() { return std::exchange(p, nullptr); }
};

} // namespace

IMaster* FbDatabase::master() {
    return fb_get_master_interface();
}

std::string FbDatabase::formatStatus(IStatus* status) {
    char buf[2048];
    const unsigned n = master()->getUtilInterface()->formatStatus(buf, sizeof buf, status);
    std::string text(buf, std::min<size_t>(n, sizeof buf));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

FbDatabase FbDatabase::create(const std::string& name, const ConnectOptions& options,
                              const CreateOptions& create) {
    return fbGuard("creating " + name, [&] {
        Xpb dpb = makeDpb(options);
        FbStatus st;
        dpb->insertInt(st.get(), isc_dpb_page_size, static_cast<int>(create.pageSize));
        dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
        if (!options.charset.empty())
            dpb->insertString(st.get(), isc_dpb_set_db_charset, options.charset.c_str());
        dpb->insertInt(st.get(), isc_dpb_force_write, create.forcedWrites ? 1 : 0);
        IAttachment* att = master()->getDispatcher()->createDatabase(
            st.get(), name.c_str(), dpb->getBufferLength(st.get()), dpb->getBuffer(st.get()));
        return FbDatabase(att);
    });
}

FbDatabase FbDatabase::attach(const std::string& name, const ConnectOptions& options) {
    return fbGuard("connecting to " + name, [&] {
        Xpb dpb = makeDpb(options);
        FbStatus st;
        IAttachment* att = master()->getDispatcher()->attachDatabase(
            st.get(), name.c_str(), dpb->getBufferLength(st.get()), dpb->getBuffer(st.get()));
        return FbDatabase(att);
    });
}

FbDatabase::FbDatabase(FbDatabase&& other) noexcept
    : FAttachment(std::exchange(other.FAttachment, nullptr)),
      FTransaction(std::exchange(other.FTransaction, nullptr)) {}

FbDatabase& FbDatabase::operator=(FbDatabase&& other) noexcept {
    if (this != &other) {
        release();
        FAttachment = std::exchange(other.FAttachment, nullptr);
        FTransaction = std::exchange(other.FTransaction, nullptr);
    }
    return *this;
}

FbDatabase::~FbDatabase() {
    release();
}

void FbDatabase::release() noexcept {
    try {
        if (FTransaction) {
            FbStatus st;
            FTransaction->rollback(st.get());
            FTransaction = nullptr;
        }
    } catch (...) {
    }
    if (FTransaction) FTransaction->release();
    FTransaction = nullptr;
    try {
        if (FAttachment) {
            FbStatus st;
            FAttachment->detach(st.get());
            FAttachment = nullptr;
        }
    } catch (...) {
    }
    if (FAttachment) FAttachment->release();
    FAttachment = nullptr;
}

void FbDatabase::detach() {
    if (FTransaction) commit();
    if (!FAttachment) return;
    fbGuard("disconnecting", [&] {
        FbStatus st;
        FAttachment->detach(st.get());
        FAttachment = nullptr;
    });
}

void FbDatabase::begin() {
    if (FTransaction) throw FbError("a transaction is already open");
    if (!FAttachment) throw FbError("not connected");
    fbGuard("starting a transaction", [&] {
        FbStatus st;
        FTransaction = FAttachment->startTransaction(st.get(), 0, nullptr);
    });
}

void FbDatabase::commit() {
    if (!FTransaction) return;
    fbGuard("committing", [&] {
        FbStatus st;
        FTransaction->commit(st.get());
        FTransaction = nullptr;
    });
}

void FbDatabase::rollback() {
    if (!FTransaction) return;
    fbGuard("rolling back", [&] {
        FbStatus st;
        FTransaction->rollback(st.get());
        FTransaction = nullptr;
    });
}

void FbDatabase::execute(const std::string& sql) {
    const bool own = !FTransaction;
    if (own) begin();
    try {
        fbGuard(sql.substr(0, 80), [&] {
            FbStatus st;
            FAttachment->execute(st.get(), FTransaction, 0, sql.c_str(), SQL_DIALECT_V6, nullptr, nullptr,
                                 nullptr, nullptr);
        });
    } catch (...) {
        if (own) {
            try {
                rollback();
            } catch (...) {
            }
        }
        throw;
    }
    if (own) commit();
}

std::vector<TextRow> FbDatabase::query(const std::string& sql) {
    const bool own = !FTransaction;
    if (own) begin();
    std::vector<TextRow> rows;
    try {
        fbGuard(sql.substr(0, 80), [&] {
            FbStatus st;
            Released<IStatement> stmt{FAttachment->prepare(st.get(), FTransaction, 0, sql.c_str(),
                                                           SQL_DIALECT_V6,
                                                           IStatement::PREPARE_PREFETCH_METADATA)};
            Released<IMessageMetadata> described{stmt.p->getOutputMetadata(st.get())};
            const unsigned count = described.p->getCount(st.get());
            // Ask for every column as VARCHAR: the engine converts the values to text.
            Released<IMetadataBuilder> builder{described.p->getBuilder(st.get())};
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = described.p->getType(st.get(), i);
                const unsigned length = described.p->getLength(st.get(), i);
                builder.p->setType(st.get(), i, SQL_VARYING + 1);
                if (type != SQL_VARYING && type != SQL_TEXT) builder.p->setCharSet(st.get(), i, 0);
                builder.p->setLength(st.get(), i, std::max(length, 64u));
            }
            Released<IMessageMetadata> meta{builder.p->getMetadata(st.get())};
            std::vector<unsigned char> buffer(meta.p->getMessageLength(st.get()));
            std::vector<unsigned> offsets(count), nullOffsets(count);
            for (unsigned i = 0; i < count; ++i) {
                offsets[i] = meta.p->getOffset(st.get(), i);
                nullOffsets[i] = meta.p->getNullOffset(st.get(), i);
            }
            Released<IResultSet> cursor{
                stmt.p->openCursor(st.get(), FTransaction, nullptr, nullptr, meta.p, 0)};
            while (cursor.p->fetchNext(st.get(), buffer.data()) == IStatus::RESULT_OK) {
                TextRow row(count);
                for (unsigned i = 0; i < count; ++i) {
                    short isNull;
                    std::memcpy(&isNull, &buffer[nullOffsets[i]], sizeof isNull);
                    if (isNull) continue;
                    unsigned short len;
                    std::memcpy(&len, &buffer[offsets[i]], sizeof len);
                    row[i] = std::string(reinterpret_cast<const char*>(&buffer[offsets[i] + 2]), len);
                }
                rows.push_back(std::move(row));
            }
            cursor.p->close(st.get());
            cursor.p = nullptr;
            stmt.p->free(st.get());
            stmt.p = nullptr;
        });
    } catch (...) {
        if (own) {
            try {
                rollback();
            } catch (...) {
            }
        }
        throw;
    }
    if (own) commit();
    return rows;
}

} // namespace demodb
