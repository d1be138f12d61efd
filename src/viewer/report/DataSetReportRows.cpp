/*
 * Walks a client dataset for the report with the cursor FPos, counted in the dataset's current
 * order. Open must come first, as a closed dataset has no rows; Next and MoveTo stop at the row
 * count, where Eof is true.
 */
#include "viewer/report/DataSetReportRows.h"

#include <algorithm>

#include "platform/dataset/Field.h"

TDataSetReportRows::TDataSetReportRows(TClientDataSet& rows, std::vector<AnsiString> fields)
    : FRows(&rows), FFields(std::move(fields)) {}

// FOwned is declared before FRows, so it already holds the dataset when FRows takes its address.
TDataSetReportRows::TDataSetReportRows(std::shared_ptr<TClientDataSet> rows, std::vector<AnsiString> fields)
    : FOwned(std::move(rows)), FRows(FOwned.get()), FFields(std::move(fields)) {}

bool TDataSetReportRows::Open() {
    if (!FRows->Active()) FRows->Open();
    FPos = 0;
    return FRows->Active();
}

int TDataSetReportRows::rowCount() const {
    return FRows->Active() ? FRows->RecordCount() : 0;
}

void TDataSetReportRows::Next() {
    if (FPos < rowCount()) ++FPos;
}

bool TDataSetReportRows::Eof() const {
    return FPos >= rowCount();
}

void TDataSetReportRows::MoveTo(std::size_t position) {
    FPos = static_cast<int>(std::min(position, static_cast<std::size_t>(rowCount())));
}

std::shared_ptr<report::IReportDataSource> TDataSetReportRows::Snapshot() const {
    return std::make_shared<TDataSetReportRows>(std::shared_ptr<TClientDataSet>(FRows->Snapshot()), FFields);
}

AnsiString TDataSetReportRows::DisplayText(const AnsiString& fieldName) const {
    if (Eof()) return "";
    TField* f = FRows->FindField(fieldName);
    // FPos is a place in the current order, so it is turned into a physical row before the text is
    // read. An unknown field gives empty text.
    return f ? f->DisplayTextAt(FRows->PhysicalRow(FPos)) : AnsiString();
}
