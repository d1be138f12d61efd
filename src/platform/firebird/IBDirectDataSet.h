// The dataset of the direct database path: runs one statement with named parameter markers in a
// transaction of a Firebird connection, reads every row straight into a column-stored data packet
// and hands that packet over whole.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/dataset/DataPacket.h"
#include "platform/dataset/Params.h"

class TIBDatabase;
class TIBTransaction;

class TIBDirectDataSet {
public:
    explicit TIBDirectDataSet(AnsiString name = "") : Name(std::move(name)) {}

    AnsiString Name; // the prefix of its error messages
    TIBDatabase* Database = nullptr;
    TIBTransaction* Transaction = nullptr;
    AnsiString SQL;
    // Values for the statement's markers, found by name ignoring case; every occurrence of a name
    // takes the value of the first parameter of that name.
    TParams Params;
    // Called after each row is read with the bytes of its values (text lengths, fixed sizes; a
    // null counts one); it may throw to stop reading, and Open then fails with that error.
    std::function<void(size_t rowBytes)> OnRow;
    // Called once the statement is prepared, with its type (isc_info_sql_stmt_...), before it
    // runs; it may throw to refuse it, and Open then fails with that error.
    std::function<void(unsigned statementType)> OnPrepared;
    // Rows handed on while they are read, for a reader that writes them out as they come (a web
    // server's reply). Once the columns are known, OnColumns hears the fields and, for each column,
    // the most bytes one of its values can take (SIZE_MAX: no bound). When it returns true, every
    // batch of about BatchBytes of values goes to OnBatch, and the last one when the rows end;
    // the rows are not kept, and Packet() holds the fields alone. OnBatch may throw to stop.
    std::function<bool(const TDataPacket& fields, const std::vector<size_t>& maxValueBytes)> OnColumns;
    std::function<void(TDataPacket rows)> OnBatch;
    size_t BatchBytes = size_t{512} << 10;

    // Runs the statement (connecting the database and starting the transaction when needed) and
    // reads every row. The transaction is left open. On an error nothing is kept.
    void Open();
    // Drops the rows.
    void Close() { FPacket.reset(); }
    bool Active() const { return FPacket != nullptr; }
    // The rows read by the last Open, or null.
    const std::shared_ptr<TDataPacket>& Packet() const { return FPacket; }

    AnsiString ErrorPrefix() const { return Name.empty() ? AnsiString() : Name + ": "; }

private:
    [[noreturn]] void error(const AnsiString& text) const;
    std::shared_ptr<TDataPacket> FPacket;
};
