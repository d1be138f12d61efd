// The listed movements as text to paste into a spreadsheet: a line of the grid's column titles,
// then the current row or every row in the list's order, each value as the grid shows it,
// separated by tabs.
#pragma once

#include <QString>

#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/core/Progress.h"

class TClientDataSet;

struct TRowsTextColumn {
    AnsiString FieldName;
    AnsiString Title;
};

// Tabs and line breaks inside a value become spaces, so that every row stays one line. Lines
// end with CR LF, as spreadsheets copy them. A closed dataset gives the titles alone.
// Every row's text is told to progress, which cancels it by answering false (ECancelled).
QString RowsAsText(TClientDataSet& rows, const std::vector<TRowsTextColumn>& columns, bool allRows,
                   const TProgressFn& progress = {});
