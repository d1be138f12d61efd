/*
 * Feeds the report from the window's data source, counting rows in FRow so that the dataset's
 * current record need not move. Open opens a closed dataset and rewinds; Next, Eof and DisplayText
 * then walk the rows. Snapshot gives a separate row source over a snapshot of the dataset,
 * starting at its first row.
 */
#include "viewer/form/ReportDBDataset.h"

#include <algorithm>

#include "viewer/report/DataSetReportRows.h"

TReportDBDataset::TReportDBDataset(TDataSource& source, std::vector<AnsiString> fieldNames)
    : FSource(&source), FFieldNames(std::move(fieldNames)) {}

bool TReportDBDataset::Open() {
    TClientDataSet& dataSet = FSource->DataSet();
    if (!dataSet.Active()) dataSet.Open();
    FRow = 0;
    return dataSet.Active();
}

void TReportDBDataset::First() {
    FRow = 0;
}

void TReportDBDataset::Next() {
    if (FRow < FSource->RecordCount()) ++FRow;
}

bool TReportDBDataset::Eof() const {
    return FRow >= FSource->RecordCount();
}

// A negative record count becomes 0 before the unsigned cast, which would otherwise make it huge.
// With 5 rows, position 9 gives 5, where Eof is true.
void TReportDBDataset::MoveTo(std::size_t position) {
    const auto count = static_cast<std::size_t>(std::max(FSource->RecordCount(), 0));
    FRow = static_cast<int>(std::min(position, count));
}

std::shared_ptr<report::IReportDataSource> TReportDBDataset::Snapshot() const {
    return std::make_shared<TDataSetReportRows>(
        std::shared_ptr<TClientDataSet>(FSource->DataSet().Snapshot()), FFieldNames);
}

AnsiString TReportDBDataset::DisplayText(const AnsiString& fieldName) const {
    return FSource->DisplayText(FRow, fieldName);
}
