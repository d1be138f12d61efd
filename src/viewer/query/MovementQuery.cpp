#include "viewer/query/MovementQuery.h"

#include "platform/core/SysUtils.h"
#include "viewer/query/MovementStatements.h"

namespace movement_query {

namespace {

// Every run starts on a fresh transaction and a closed query holding only the statement.
void restart(TLumoIBTransaction& transaction, TLumoIBQuery& query, const char* statement) {
    transaction.SetActive(false);
    transaction.SetActive(true);
    query.Close();
    query.SQL().Clear();
    query.SQL().SetText(statement);
}

bool runLookup(TLumoIBQuery& query, int32_t code) {
    query.ParamByName("xCodigo").SetAsInteger(code);
    query.Execute();
    return query.RecordCount() == 1;
}

} // namespace

void SetStoredProperties(TLumoIBDatabase& database) {
    database.LoginPrompt = false;
    database.SQLDialect = 3;
    database.UseRegProps = true;
    database.AlwaysConnected = false;
    TLumoMultiTierProps& props = database.LumoMultiTierProps();
    props.Active = false;
    props.WebServer = "iokvwebserver.dll";
    props.AltWebServer = "okvwebserver.exe";
    props.Compressed = false;
    props.ProxyPort = 0;
    props.UseProxy = false;
    props.ShowWait = true;
}

void Attach(TLumoIBQuery& query, TLumoIBDatabase& database, TLumoIBTransaction& transaction) {
    transaction.SetDefaultDatabase(&database);
    query.ReadOnly = true;
    query.Database = &database;
    query.Transaction = &transaction;
}

bool LookupProduct(TLumoIBTransaction& transaction, TLumoIBQuery& query, int32_t code) {
    restart(transaction, query, kLookupStatement);
    return runLookup(query, code);
}

bool LookupProduct(TLumoIBTransaction& transaction, TLumoIBQuery& query, const AnsiString& codeText) {
    restart(transaction, query, kLookupStatement);
    return runLookup(query, StrToInt(codeText));
}

void LoadMovements(TLumoIBTransaction& transaction, TLumoIBQuery& query, int32_t code, TDateTime from,
                   TDateTime to) {
    restart(transaction, query, kMovementStatement);
    query.ParamByName("xCodigo").SetAsInteger(code);
    query.ParamByName("xData1").SetAsDateTime(from);
    query.ParamByName("xData2").SetAsDateTime(to);
    query.Execute();
}

} // namespace movement_query
