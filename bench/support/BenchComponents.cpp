/*
 * Ties one database, transaction and query together in the constructor, then runs a given
 * statement through them on each call, so repeated loads reuse the same components.
 */
#include "support/BenchComponents.h"

namespace benchsupport {

TBenchComponents::TBenchComponents(const std::string& databaseFile) {
    Database.UseRegProps = false; // direct mode whatever the machine's settings file says
    Database.DatabaseName = databaseFile;
    Database.Params.Add("user_name=SYSDBA");
    Transaction.SetDefaultDatabase(&Database);
    Query.Database = &Database;
    Query.Transaction = &Transaction;
}

void TBenchComponents::Consultar(const char* statement, int32_t code, TDateTime from, TDateTime to) {
    // Ending the transaction first makes a repeated call start a new one instead of continuing the
    // last.
    Transaction.SetActive(false);
    Transaction.SetActive(true);
    Query.Close();
    Query.SQL().Clear();
    Query.SQL().SetText(statement);
    Query.ParamByName("xCodigo").SetAsInteger(code);
    Query.ParamByName("xData1").SetAsDateTime(from);
    Query.ParamByName("xData2").SetAsDateTime(to);
    Query.Execute();
}

} // namespace benchsupport
