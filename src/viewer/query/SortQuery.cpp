#include "viewer/query/SortQuery.h"

#include <exception>
#include <string>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/Params.h"
#include "platform/firebird/IBTransaction.h"
#include "platform/ui/MessageBox.h"
#include "util/DataSetSort.h"

namespace {

bool webServerMode(const TLumoIBQuery& query) {
    auto* database = dynamic_cast<const TLumoIBDatabase*>(query.Database);
    return database && database->LumoMultiTierProps().Active;
}

// Writes the transaction's Active through the plug-in's own transaction when it is one.
void setTransactionActive(const TLumoIBQuery& query, bool value) {
    if (!query.Transaction) throw EDatabaseError(query.ErrorPrefix() + "Transaction not assigned");
    if (auto* lumo = dynamic_cast<TLumoIBTransaction*>(query.Transaction))
        lumo->SetActive(value);
    else
        query.Transaction->SetActive(value);
}

void sortByStatement(TLumoIBQuery& query, const AnsiString& sortText) {
    TParams saved;
    for (const TParam& p : query.Params)
        saved.CreateParam(p.DataType, p.Name, p.ParamType).SetValue(p.Value());

    const AnsiString statement = OrderedStatement(query.SQL().Text(), sortText);
    setTransactionActive(query, false);
    setTransactionActive(query, true);
    query.Close();
    query.SQL().SetText(statement);

    // By position: the names may have changed case with the statement.
    for (int i = 0; i < saved.Count(); ++i) {
        if (i >= query.Params.Count())
            throw EDatabaseError(query.ErrorPrefix() + "List index out of bounds (" + std::to_string(i) +
                                 ")");
        query.Params[i].SetValue(saved[i].Value());
    }
    query.Execute();
}

} // namespace

AnsiString OrderedStatement(const AnsiString& statement, const AnsiString& sortText) {
    const AnsiString upper = UpperCaseAscii(statement);
    const size_t orderBy = upper.find("ORDER BY");
    if (orderBy == std::string::npos) return statement + " ORDER BY " + sortText;
    return Trim(std::string_view(upper).substr(0, orderBy)) + " ORDER BY " + sortText;
}

void SortQuery(TLumoIBQuery& query, const AnsiString& sortText) {
    try {
        if (webServerMode(query))
            SortLoadedRows(query, sortText);
        else
            sortByStatement(query, sortText);
    } catch (const std::exception& e) {
        ShowInformationBox(AnsiString(kSortErrorPrefix) + e.what());
    }
}

void SortByTitleClick(TLumoIBQuery& query, const TField& field, AnsiString& lastSortField) {
    // A copy: the sort may rebuild the query's fields, field among them.
    const AnsiString name = field.FieldName(); // NOLINT(performance-unnecessary-copy-initialization)
    const AnsiString number = std::to_string(field.FieldNo());
    if (name != lastSortField) {
        SortQuery(query, number);
        lastSortField = name;
    } else {
        SortQuery(query, number + " Desc");
        lastSortField.clear();
    }
}
