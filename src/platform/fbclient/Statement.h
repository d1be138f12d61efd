// Running one Firebird statement: prepared with the SQL dialect of the attachment's database, its
// output read into a row message of the types this side asks for, its rows fetched in batches
// through a cursor, and every interface ended quietly when it goes out of scope.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/fbclient/FbClient.h"

namespace fbclient {

// The SQL dialect of the attachment's database (isc_info_db_sql_dialect); 3 when the server does
// not say.
unsigned DatabaseDialect(Firebird::ThrowStatusWrapper* st, Firebird::IAttachment* attachment);

// A prepared statement; freed when it ends (End frees it where a failure must be heard).
class TStatement {
public:
    TStatement(Firebird::ThrowStatusWrapper* st, Firebird::IAttachment* attachment,
               Firebird::ITransaction* transaction, std::string_view sql, unsigned dialect,
               unsigned flags = Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    ~TStatement() { FStatement.EndQuietly(); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    Firebird::IStatement* operator->() const { return FStatement.get(); }
    Firebird::IStatement* get() const { return FStatement.get(); }
    // The statement's type, isc_info_sql_stmt_...
    unsigned Type(Firebird::ThrowStatusWrapper* st) const { return FStatement->getType(st); }
    // Whether it opens a cursor (a select, a selectable procedure).
    bool HasCursor(Firebird::ThrowStatusWrapper* st) const {
        return (FStatement->getFlags(st) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    }
    void End(Firebird::ThrowStatusWrapper* st) { FStatement.End(st); }

private:
    Ref<Firebird::IStatement> FStatement;
};

// One row of a message: its description, its bytes, and where each value and null flag sit.
class TRowMessage {
public:
    TRowMessage() = default;
    // Takes the description (its reference) and sizes a row for it.
    TRowMessage(Firebird::ThrowStatusWrapper* st, Firebird::IMessageMetadata* meta);
    // The statement's output as it describes it, or with column i read as the type and length
    // asked in types[i], lengths[i] (scale 0); the engine converts each value.
    static TRowMessage Output(Firebird::ThrowStatusWrapper* st, Firebird::IStatement* statement);
    static TRowMessage Output(Firebird::ThrowStatusWrapper* st, Firebird::IStatement* statement,
                              const unsigned* types, const unsigned* lengths, unsigned count);

    Firebird::IMessageMetadata* Meta() const { return FMeta.get(); }
    unsigned Count() const { return static_cast<unsigned>(FOffset.size()); }
    unsigned Length() const { return FLength; }
    unsigned Offset(unsigned i) const { return FOffset[i]; }
    unsigned NullOffset(unsigned i) const { return FNullOffset[i]; }

    // Reading a value of a row of this message (a fetched row, or one of a batch).
    bool IsNull(const unsigned char* row, unsigned i) const {
        return Load<int16_t>(row + FNullOffset[i]) != 0;
    }
    template <class T> T Value(const unsigned char* row, unsigned i) const {
        return Load<T>(row + FOffset[i]);
    }
    template <class T> static T Load(const unsigned char* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

private:
    Ref<Firebird::IMessageMetadata> FMeta;
    unsigned FLength = 0;
    std::vector<unsigned> FOffset, FNullOffset;
};

// An open cursor of a statement, fetching rows of a row message in batches; closed when it ends
// (Close closes it where a failure must be heard).
class TCursor {
public:
    TCursor(Firebird::ThrowStatusWrapper* st, Firebird::IStatement* statement,
            Firebird::ITransaction* transaction, Firebird::IMessageMetadata* inMeta, void* inBuffer,
            const TRowMessage& out);
    // A cursor whose connection broke is only released: the client library aborts the process
    // when a cursor is closed on a lost connection.
    ~TCursor() {
        if (FLost)
            FCursor.reset();
        else
            FCursor.EndQuietly();
    }
    TCursor(const TCursor&) = delete;
    TCursor& operator=(const TCursor&) = delete;

    // Fetches up to maxRows rows into batch, one row message after another; returns how many (0
    // at the end, and after that).
    size_t Fetch(Firebird::ThrowStatusWrapper* st, std::vector<unsigned char>& batch, size_t maxRows);
    // Fetches one row into row (Length() bytes); false at the end.
    bool FetchOne(Firebird::ThrowStatusWrapper* st, unsigned char* row) {
        if (FEnded) return false;
        try {
            if (FCursor->fetchNext(st, row) == Firebird::IStatus::RESULT_OK) return true;
        } catch (const Firebird::FbException& e) {
            FLost = ConnectionLost(e.getStatus());
            throw;
        }
        FEnded = true;
        return false;
    }
    void Close(Firebird::ThrowStatusWrapper* st) { FCursor.End(st); }

private:
    Ref<Firebird::IResultSet> FCursor;
    unsigned FRowLength;
    bool FEnded = false;
    bool FLost = false;
};

} // namespace fbclient
