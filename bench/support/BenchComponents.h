// The window's database, transaction and movement query wired together as Consultar uses them,
// for the benchmarks that load movements: a database file as SYSDBA, in direct mode whatever the
// machine's settings file says (a benchmark may turn the web-server properties on).
#pragma once

#include <cstdint>
#include <string>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/DateTime.h"

namespace benchsupport {

class TBenchComponents {
public:
    explicit TBenchComponents(const std::string& databaseFile);

    // What Consultar does: a fresh transaction and the movement statement run for the product
    // code over the days from..to.
    void Consultar(int32_t code, TDateTime from, TDateTime to);

    TLumoIBDatabase Database{"AIBOKV"};
    TLumoIBTransaction Transaction{"Tra_Consulta"};
    TLumoIBQuery Query{"Qry_Consulta"};
};

} // namespace benchsupport
