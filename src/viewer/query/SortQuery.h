// Re-sorting the movement query when a column title is clicked: SortQuery re-runs the statement
// with a new ORDER BY clause (OrderedStatement) in direct mode, or re-orders the loaded rows in
// web-server mode; SortByTitleClick turns a title click into the sort text and keeps the last
// sorted field.
#pragma once

#include "data/LumoIBQuery.h"
#include "platform/core/Cp1252.h"
#include "platform/dataset/Field.h"

// The statement with sortText as its ORDER BY clause: everything before an ORDER BY it has,
// upper-cased and trimmed, then " ORDER BY " and sortText; a statement without one is kept as it is
// and the clause appended.
AnsiString OrderedStatement(const AnsiString& statement, const AnsiString& sortText);

// Sorts the query by sortText, the body of an ORDER BY clause ("3", "3 Desc", "1,2 DESC").
// Web-server mode (the database's LumoMultiTierProps().Active): the loaded rows are ordered
// through an index of the dataset, with no request to the web server. Direct mode: the
// statement's ORDER BY clause is replaced (everything before it upper-cased) or appended when
// there is none, the transaction restarted and the statement run again with the parameter values
// given back by position. Any error shows "Não é possível ordenar por essa coluna: " and its
// message in an information box; the steps done before it stay done. Nothing is thrown.
void SortQuery(TLumoIBQuery& query, const AnsiString& sortText);

// The click on the title of field's column: sorts by the field's number in the statement's result,
// ascending unless lastSortField names the field, in which case descending. Afterwards, whether
// or not the sort succeeded, lastSortField holds the field's name after an ascending sort and is
// empty after a descending one. The field need not outlive the call's start: the sort may
// rebuild the query's fields.
void SortByTitleClick(TLumoIBQuery& query, const TField& field, AnsiString& lastSortField);
