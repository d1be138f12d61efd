// frxDBDataset1: the report's data link over Ds_Consulta. It opens the query when the report
// starts (letting the query's error out), walks the rows in their current order with a cursor of
// its own, so the grid's current row stays where it was, and gives each field the grid's text.
#pragma once

#include "platform/report/ReportDataSource.h"
#include "viewer/form/DataSource.h"

class TReportDBDataset : public report::IReportDataSource {
public:
    TReportDBDataset(TDataSource& source, std::vector<AnsiString> fieldNames);

    bool Open() override;
    void First() override;
    void Next() override;
    bool Eof() const override;
    void MoveTo(std::size_t position) override;
    // The query's rows in their order of now, sharing its packet.
    std::shared_ptr<report::IReportDataSource> Snapshot() const override;
    std::vector<AnsiString> FieldNames() const override { return FFieldNames; }
    AnsiString DisplayText(const AnsiString& fieldName) const override;

private:
    TDataSource* FSource;
    std::vector<AnsiString> FFieldNames;
    int FRow = 0;
};
