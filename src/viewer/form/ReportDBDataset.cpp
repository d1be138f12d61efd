#include "viewer/form/ReportDBDataset.h"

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

AnsiString TReportDBDataset::DisplayText(const AnsiString& fieldName) const {
    return FSource->DisplayText(FRow, fieldName);
}
