/*
 * Links a dataset to a grid, translating between the grid's rows from 0 and the dataset's record
 * numbers from 1. Dataset events are passed on as grid notifications. Between PaintRow and
 * EndPaint the dataset's record number names the painted row, and CurrentRow looks past that to
 * the real one. Field types come from the open dataset or, failing that, from the design fields.
 */
#include "viewer/form/DataSource.h"

#include "platform/core/SysUtils.h"
#include "platform/dataset/Field.h"

TDataSource::TDataSource(TClientDataSet& dataSet, std::vector<TFieldDesc> designFields)
    : FDataSet(&dataSet), FDesignFields(std::move(designFields)) {
    FSubscription = FDataSet->Subscribe([this](TDataEvent event) { dataEvent(event); });
}

TDataSource::~TDataSource() {
    // The subscribed lambda holds this, so it must be gone before the object is; the dataset
    // therefore has to outlive the data source.
    FDataSet->Unsubscribe(FSubscription);
}

void TDataSource::dataEvent(TDataEvent event) {
    switch (event) {
    case TDataEvent::Opened:
    case TDataEvent::Closed:
    case TDataEvent::Reordered:
        // A closed or reloaded dataset forgets the row it was painting.
        FPaintRow.reset();
        NotifyDataReloaded();
        break;
    case TDataEvent::Scrolled:
        NotifyCurrentMoved();
        break;
    }
}

bool TDataSource::Active() const {
    return FDataSet->Active();
}

int TDataSource::RecordCount() const {
    return FDataSet->Active() ? FDataSet->RecordCount() : 0;
}

int TDataSource::CurrentRow() const {
    if (RecordCount() == 0) return -1;
    if (!FPaintRow) return FDataSet->RecNo() - 1;
    // While painting, the record number names the painted row: ask past it.
    FDataSet->SetPaintPosition(std::nullopt);
    const int row = FDataSet->RecNo() - 1;
    FDataSet->SetPaintPosition(FPaintRow);
    return row;
}

void TDataSource::SetCurrentRow(int row) {
    if (row < 0 || row >= RecordCount()) return;
    FDataSet->SetRecNo(row + 1);
}

AnsiString TDataSource::DisplayText(int row, const AnsiString& field) const {
    if (row < 0 || row >= RecordCount()) return "";
    TField* f = FDataSet->FindField(field);
    // The grid's row is a position in the current order, so it is mapped to the stored row first.
    // An unknown field shows as empty text.
    return f ? f->DisplayTextAt(FDataSet->PhysicalRow(row)) : AnsiString();
}

// An invalid row changes nothing, and EndPaint then does nothing unless an earlier row is still
// set.
void TDataSource::PaintRow(int row) {
    if (row < 0 || row >= RecordCount()) return;
    FPaintRow = row;
    FDataSet->SetPaintPosition(row);
}

void TDataSource::EndPaint() {
    if (!FPaintRow) return;
    FPaintRow.reset();
    FDataSet->SetPaintPosition(std::nullopt);
}

int TDataSource::RecNo() const {
    return RecordCount() > 0 ? FDataSet->RecNo() : 0;
}

std::optional<TFieldDesc> TDataSource::describe(const AnsiString& field) const {
    // The open dataset wins over the design; a field it lacks still falls through to the design
    // list.
    if (FDataSet->Active())
        if (TField* f = FDataSet->FindField(field))
            return TFieldDesc(f->FieldName(), f->DataType(), f->Size());
    for (const TFieldDesc& d : FDesignFields)
        if (SameText(d.Name, field)) return d;
    return std::nullopt;
}

Qt::Alignment TDataSource::FieldAlignment(const AnsiString& field) const {
    const auto d = describe(field);
    if (!d) return Qt::AlignLeft;
    switch (d->DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

int TDataSource::FieldDisplayWidth(const AnsiString& field) const {
    const auto d = describe(field);
    // A field known to neither source gets the base link's width, whereas a string of size 0 gets
    // 10.
    if (!d) return IGridDataLink::FieldDisplayWidth(field);
    switch (d->DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return d->Size > 0 ? d->Size : 10;
    case ftSmallint:
    case ftWord:
        return 6;
    case ftInteger:
    case ftAutoInc:
        return 11;
    case ftLargeint:
        return 15;
    case ftDate:
    case ftTime:
        return 10;
    case ftDateTime:
    case ftTimeStamp:
        return 18;
    default:
        return 10;
    }
}
