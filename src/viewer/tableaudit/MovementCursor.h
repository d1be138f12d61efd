// Every movement of MOV_PRODUTOS in order of CODIGO, DATA and HORA, or those of a range of
// CODIGO, fetched in batches through a cursor of a direct connection (the recommended index
// serves the order and the range), so that the whole-table audit holds one batch of movements
// at a time whatever the table's size. The command line's audit --all and the window's
// Conferência geral read it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class TIBDatabase;
class TIBTransaction;

// Codes from First (inclusive) to Last (exclusive); an end left empty is open.
struct TCodeRange {
    std::optional<int64_t> First, Last;
};

struct TCursorMovement {
    int32_t Codigo = 0;
    std::optional<int32_t> Date, Time; // days since 1899-12-30, ms of the day
    std::optional<int64_t> Quantity, Before, After;
};

class TMovementCursor {
public:
    // Opens the cursor in the transaction (started when it is not), connecting the database when
    // needed. Errors are EIBError with the client library's message.
    TMovementCursor(TIBDatabase& database, TIBTransaction& transaction, const TCodeRange& range = {});
    ~TMovementCursor();
    // The next movement, or false at the end.
    bool Next(TCursorMovement& m);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
