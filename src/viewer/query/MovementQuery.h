// The Consultar steps over the data components, without a window: the database component set as
// the window stores it, the product lookup (Qry_Geral) and the movement list (Qry_Consulta), each
// on its transaction restarted. The window, the command line, the demo query program and the
// benchmarks run them.
#pragma once

#include <cstdint>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/Cp1252.h"
#include "platform/core/DateTime.h"

namespace movement_query {

// The database's stored properties (AIBOKV): no login prompt, dialect 3, the settings file read
// at every connect, no login request, and the web server's module names; the file then decides
// the mode.
void SetStoredProperties(TLumoIBDatabase& database);

// A read-only query of the database inside the transaction, whose default database it becomes.
void Attach(TLumoIBQuery& query, TLumoIBDatabase& database, TLumoIBTransaction& transaction);

// The product lookup: the transaction restarted and the lookup statement run for the code. True
// when it found exactly one row (the product is its own reference product); the query stays open
// on what it found.
bool LookupProduct(TLumoIBTransaction& transaction, TLumoIBQuery& query, int32_t code);
// The same for the code as typed (the window's eCodigo): converted by StrToInt once the query is
// closed, so that a code that is no number fails with the query closed.
bool LookupProduct(TLumoIBTransaction& transaction, TLumoIBQuery& query, const AnsiString& codeText);

// The movement list: the transaction restarted and the movement statement run for the product
// over the days from..to; the query stays open on the rows, oldest first.
void LoadMovements(TLumoIBTransaction& transaction, TLumoIBQuery& query, int32_t code, TDateTime from,
                   TDateTime to);

} // namespace movement_query
