/*
 * Holds statement parameters and keeps each one's data type in step with its value. A typed setter
 * replaces both, while SetValue derives the type from the variant only as long as none is set. The
 * collection keeps insertion order and accepts repeated names, of which FindParam returns the
 * first.
 */
#include "platform/dataset/Params.h"

#include "platform/core/SysUtils.h"

TFieldType TParam::TypeOfValue(TVarType t) {
    switch (t) {
    case TVarType::SmallInt:
    case TVarType::ShortInt:
    case TVarType::Byte:
        return ftSmallint;
    case TVarType::Integer:
    // Word reaches 65535, more than a signed 16-bit integer holds.
    case TVarType::Word:
        return ftInteger;
    case TVarType::Single:
    case TVarType::Double:
    // LongWord can exceed a signed 32-bit integer, but a double holds each of its values exactly.
    case TVarType::LongWord:
        return ftFloat;
    case TVarType::Currency:
        return ftBCD;
    case TVarType::Date:
        return ftDateTime;
    case TVarType::String:
        return ftString;
    case TVarType::Boolean:
        return ftBoolean;
    case TVarType::Int64:
        return ftLargeint;
    case TVarType::SQLTimeStamp:
        return ftTimeStamp;
    case TVarType::FMTBcd:
        return ftFMTBcd;
    default:
        return ftUnknown;
    }
}

void TParam::SetValue(const TVariant& v) {
    // After a first value of 5, a later string leaves the type at ftInteger.
    if (DataType == ftUnknown) DataType = TypeOfValue(v.VarType());
    FValue = v;
}

void TParam::SetAsInteger(int32_t v) {
    DataType = ftInteger;
    FValue = TVariant(v);
}
void TParam::SetAsSmallInt(int16_t v) {
    DataType = ftSmallint;
    FValue = TVariant::OfInteger(TVarType::SmallInt, v);
}
void TParam::SetAsLargeInt(int64_t v) {
    DataType = ftLargeint;
    FValue = TVariant(v);
}
void TParam::SetAsFloat(double v) {
    DataType = ftFloat;
    FValue = TVariant(v);
}
void TParam::SetAsCurrency(double v) {
    DataType = ftCurrency;
    FValue = TVariant::OfCurrency(v);
}
void TParam::SetAsBoolean(bool v) {
    DataType = ftBoolean;
    FValue = TVariant(v);
}
void TParam::SetAsString(const AnsiString& v) {
    DataType = ftString;
    FValue = TVariant(v);
}
// Date, time and date-time values are all built by OfDate; DataType tells them apart.
void TParam::SetAsDate(TDateTime v) {
    DataType = ftDate;
    FValue = TVariant::OfDate(v);
}
void TParam::SetAsTime(TDateTime v) {
    DataType = ftTime;
    FValue = TVariant::OfDate(v);
}
void TParam::SetAsDateTime(TDateTime v) {
    DataType = ftDateTime;
    FValue = TVariant::OfDate(v);
}

// The reference returned here and by Add lasts only until the collection next grows or is cleared.
TParam& TParams::CreateParam(TFieldType type, const AnsiString& name, TParamType kind) {
    FItems.emplace_back(name, type, kind);
    return FItems.back();
}

TParam& TParams::Add(const TParam& p) {
    FItems.push_back(p);
    return FItems.back();
}

TParam* TParams::FindParam(const AnsiString& name) {
    for (auto& p : FItems)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

const TParam* TParams::FindParam(const AnsiString& name) const {
    // Casting const away is sound because the other overload changes nothing.
    return const_cast<TParams*>(this)->FindParam(name);
}
