// A field of an open client dataset: its description and the value it holds in the current
// row, as a variant, as text, as the grid and the report display it, or typed.
#pragma once

#include "platform/core/Variant.h"
#include "platform/dataset/DataPacket.h"

class TClientDataSet;

class TField {
public:
    TField(const TClientDataSet& owner, int index) : FOwner(&owner), FIndex(index) {}

    const AnsiString& FieldName() const;
    TFieldType DataType() const;
    int32_t Size() const;
    int Index() const { return FIndex; }
    int FieldNo() const { return FIndex + 1; } // position in the statement's result, from 1

    // Values in the current row of the dataset (the painted row while a grid paints).
    bool IsNull() const;
    TVariant Value() const; // Null when the field is null
    AnsiString AsString() const;
    AnsiString DisplayText() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;

    // The same, for a given physical row of the packet.
    bool IsNullAt(uint32_t row) const;
    TVariant ValueAt(uint32_t row) const;
    AnsiString DisplayTextAt(uint32_t row) const;

private:
    const TFieldDesc& desc() const;
    const TColumn& column() const;
    uint32_t currentRow() const;
    const TClientDataSet* FOwner;
    int FIndex;
};

// The display text of a value of a packet's field, as TField::DisplayTextAt gives it (rows read
// straight from a packet show as the grid and the report show them).
AnsiString FieldDisplayText(const TFieldDesc& field, const TColumn& column, uint32_t row);
