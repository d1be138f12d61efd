// The rows of a report over a client dataset: its rows in their current order (none while it is
// closed), each field with the grid's text. Reads the dataset in place with a cursor of its own;
// its snapshot shares the dataset's packet.
#pragma once

#include <memory>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportDataSource.h"

class TDataSetReportRows : public report::IReportDataSource {
public:
    // Over the caller's dataset, which must outlive it.
    TDataSetReportRows(TClientDataSet& rows, std::vector<AnsiString> fields);
    // Over a dataset of its own.
    TDataSetReportRows(std::shared_ptr<TClientDataSet> rows, std::vector<AnsiString> fields);

    bool Open() override;
    void First() override { FPos = 0; }
    void Next() override;
    bool Eof() const override;
    void MoveTo(std::size_t position) override;
    std::shared_ptr<report::IReportDataSource> Snapshot() const override;
    std::vector<AnsiString> FieldNames() const override { return FFields; }
    AnsiString DisplayText(const AnsiString& fieldName) const override;

private:
    int rowCount() const;

    std::shared_ptr<TClientDataSet> FOwned;
    TClientDataSet* FRows;
    std::vector<AnsiString> FFields;
    int FPos = 0;
};
