// frxDBDataset1: the report's data link over Ds_Consulta. It opens the query when the report
// starts (letting the query's error out), walks the rows in their current order with a cursor of
// its own, so the grid's current row stays where it was, and gives each field the grid's text.
#pragma once

#include "viewer/form/DataSource.h"
#include "viewer/report/DataSetReportRows.h"

class TReportDBDataset : public TDataSetReportRows {
public:
    TReportDBDataset(TDataSource& source, std::vector<AnsiString> fieldNames)
        : TDataSetReportRows(source.DataSet(), std::move(fieldNames)) {}
};
