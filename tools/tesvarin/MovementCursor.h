// Every movement of MOV_PRODUTOS in order of CODIGO, DATA and HORA, fetched one at a time
// through a cursor of a direct connection (the recommended index serves the order), so that the
// whole-table audit holds one movement at a time whatever the table's size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

class TIBDatabase;
class TIBTransaction;

namespace tesvarin {

struct TCursorMovement {
    int32_t Codigo = 0;
    std::optional<int32_t> Date, Time; // days since 1899-12-30, ms of the day
    std::optional<int64_t> Quantity, Before, After;
};

class TMovementCursor {
public:
    // Opens the cursor in the transaction (started when it is not), connecting the database when
    // needed. Errors are EIBError with the client library's message.
    TMovementCursor(TIBDatabase& database, TIBTransaction& transaction);
    ~TMovementCursor();
    // The next movement, or false at the end.
    bool Next(TCursorMovement& m);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace tesvarin
