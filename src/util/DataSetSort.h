// Re-ordering the rows already loaded into a client dataset, as a click on a column title asks
// for it in web-server mode: sort keys become field names, the field names an index or a field
// ordering of the dataset. The routines report their own failures in an information box.
#pragma once

#include "platform/core/Cp1252.h"
#include "platform/dataset/ClientDataSet.h"

// "Não é possível ordenar por essa coluna: ", the start of every sort error box.
extern const char* const kSortErrorPrefix;

// Clears the dataset's ordering (IndexName, IndexFieldNames, IndexDefs), then orders it by
// fieldList: one field name gives the index "IDX_" + its first 26 characters over it,
// descending when asked; several names separated by ";" give one index per name and the
// ascending field ordering of the names. Moves to the first row. An error shows the
// information box and leaves the dataset in load order; nothing is thrown.
void SortClientDataSet(TClientDataSet& dataSet, const AnsiString& fieldList, bool descending);

// Turns the pieces of keys (separated by ";") that consist of digits only into the names of
// the dataset's fields with those numbers (from 1, as the statement's result numbers them);
// other pieces pass unchanged. Throws EConvertError for an empty piece or a number beyond 32
// bits, EDatabaseError for a number that matches no field.
AnsiString ColumnNumbersToFieldNames(TClientDataSet& dataSet, const AnsiString& keys);

// Orders the loaded rows by a sort text, the body of an ORDER BY clause ("3", "3 Desc",
// "1,2 DESC"): column numbers become field names and the rows are sorted by SortClientDataSet,
// descending when " desc" appears in any letter case. Errors show the information box; an error
// before the sort leaves the previous ordering in force. Nothing is thrown.
void SortLoadedRows(TClientDataSet& dataSet, const AnsiString& sortText);
