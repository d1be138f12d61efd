// The code and name of every product (PRODUTOS), fetched in batches through a cursor of a direct
// connection: the names the whole-table audit gives the products it lists.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Cp1252.h"

class TIBDatabase;
class TIBTransaction;

class TProductNames {
public:
    // Opens the cursor in the transaction (started when it is not). Errors are EIBError.
    TProductNames(TIBDatabase& database, TIBTransaction& transaction);
    ~TProductNames();
    // The next product, or false at the end. A NULL name reads as empty.
    bool Next(int32_t& code, AnsiString& name);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
