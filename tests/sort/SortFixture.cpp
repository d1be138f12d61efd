/*
 * Wires the query and its transaction to the one database, and reads columns and recorded boxes
 * through the shared check helpers.
 */
#include "SortFixture.h"

#include "support/common/SortChecks.h"

namespace tvtest {

SortComponents::SortComponents() {
    transaction.SetDefaultDatabase(&database);
    query.Database = &database;
    query.Transaction = &transaction;
}

std::vector<AnsiString> SortComponents::column(const char* field) {
    return ColumnValues(query, field);
}

std::vector<AnsiString> SortComponents::boxes() const {
    return InformationBoxTexts(recorder);
}

} // namespace tvtest
