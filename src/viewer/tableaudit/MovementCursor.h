// Every movement of MOV_PRODUTOS in order of CODIGO, DATA and HORA, or those of a range of
// CODIGO, fetched in batches through a cursor of a direct connection (the recommended index
// serves the order and the range), so that the whole-table audit holds one batch of movements
// at a time whatever the table's size. The command line's audit --all and the window's
// Conferência geral read it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TIBDatabase;
class TIBTransaction;

// Codes from First (inclusive) to Last (exclusive); an end left empty is open.
struct TCodeRange {
    std::optional<int64_t> First, Last;
};

// How the server gives the rows their order. Through the index (CODIGO, DATA, HORA): one row at a
// time from pages all over the table, nothing held; movements with the same DATA and HORA come in
// the order they are stored. Sorted: the range's rows read page by page and sorted by the server
// (its sort space holds them), cheaper a row, but movements with the same DATA and HORA come in
// no particular order.
enum class TCursorOrder { Index, Sorted };

// The cursor's statement for a range (the whole table by default), which a web server is sent
// to give the same rows in the same order.
std::string MovementCursorStatement(const TCodeRange& range = {}, TCursorOrder order = TCursorOrder::Index);
// The longest reply of the whole table taken through a web server: far beyond a loaded reply's
// bound, as its rows are audited as they come and never held.
constexpr int64_t kWholeTableReplyBytes = int64_t{1} << 40;

struct TCursorMovement {
    int32_t Codigo = 0;
    std::optional<int32_t> Date, Time; // days since 1899-12-30, ms of the day
    std::optional<int64_t> Quantity, Before, After;
};

class TMovementCursor {
public:
    // Opens the cursor in the transaction (started when it is not), connecting the database when
    // needed. Errors are EIBError with the client library's message.
    TMovementCursor(TIBDatabase& database, TIBTransaction& transaction, const TCodeRange& range = {},
                    TCursorOrder order = TCursorOrder::Index);
    ~TMovementCursor();
    // The next movement, or false at the end.
    bool Next(TCursorMovement& m);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
