#include "support/BenchComponents.h"

#include "viewer/query/MovementQuery.h"

namespace benchsupport {

TBenchComponents::TBenchComponents(const std::string& databaseFile) {
    Database.UseRegProps = false; // direct mode whatever the machine's settings file says
    Database.DatabaseName = databaseFile;
    Database.Params.Add("user_name=SYSDBA");
    movement_query::Attach(Query, Database, Transaction);
}

void TBenchComponents::Consultar(int32_t code, TDateTime from, TDateTime to) {
    movement_query::LoadMovements(Transaction, Query, code, from, to);
}

} // namespace benchsupport
