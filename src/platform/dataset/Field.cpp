#include "platform/dataset/Field.h"

#include <cmath>

#include "platform/core/FormatSettings.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

// An exact decimal stored as an integer scaled by 10^scale, as text with the given point.
AnsiString scaledText(int64_t v, int32_t scale, char point, bool trimZeros) {
    // With v = -5 and scale = 2, the digits "5" are padded to "005", split into "0" and "05" and
    // joined as "-0.05". Trimming turns 1500 at scale 2 from "15.00" into "15", without the point.
    bool neg = v < 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // as signed would overflow.
    uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    std::string digits = std::to_string(u);
    if (scale <= 0) return (neg ? "-" : "") + digits;
    size_t s = static_cast<size_t>(std::min(scale, 30));
    // Padding to one digit more than the scale leaves at least one digit before the point.
    if (digits.size() <= s) digits.insert(0, s + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - s), frac = digits.substr(digits.size() - s);
    if (trimZeros)
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
    return (neg ? "-" : "") + whole + (frac.empty() ? "" : point + frac);
}

} // namespace

const TFieldDesc& TField::desc() const {
    return FOwner->Packet()->Fields[static_cast<size_t>(FIndex)];
}
const TColumn& TField::column() const {
    return FOwner->Packet()->Column(FIndex);
}
uint32_t TField::currentRow() const {
    return FOwner->CurrentPhysicalRow();
}

const AnsiString& TField::FieldName() const {
    return desc().Name;
}
TFieldType TField::DataType() const {
    return desc().DataType;
}
int32_t TField::Size() const {
    return desc().Size;
}

bool TField::IsNullAt(uint32_t row) const {
    return column().IsNull(row);
}

TVariant TField::ValueAt(uint32_t row) const {
    const TColumn& c = column();
    // Must come before any read: a null row holds 0 or an empty text in the column, which would
    // pass for a real value.
    if (c.IsNull(row)) return TVariant::Null();
    const TFieldDesc& d = desc();
    switch (d.DataType) {
    case ftSmallint:
        return TVariant::OfInteger(TVarType::SmallInt, c.Int32(row));
    case ftWord:
        return TVariant::OfInteger(TVarType::Word, c.Int32(row));
    case ftBoolean:
        return TVariant(c.Int32(row) != 0);
    case ftDate:
        return TVariant::OfDate(c.Int32(row));
    case ftTime:
        // Milliseconds of the day become a fraction of a day, so noon, 43,200,000, gives 0.5.
        return TVariant::OfDate(static_cast<double>(c.Int32(row)) / kMsPerDay);
    case ftLargeint:
        return TVariant(c.Int64(row));
    case ftBCD:
    case ftFMTBcd:
        // A fixed '.' and untrimmed zeros keep this text independent of the format settings,
        // unlike the one DisplayTextAt builds.
        return TVariant::OfFMTBcd(scaledText(c.Int64(row), d.Scale, '.', false));
    case ftFloat:
        return TVariant(c.Float64(row));
    case ftCurrency:
        return TVariant::OfCurrency(c.Float64(row));
    case ftDateTime:
        return TVariant::OfDate(c.Float64(row));
    case ftTimeStamp:
        return TVariant::OfSQLTimeStamp(c.Float64(row));
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        return TVariant::OfBytes(std::string(c.Text(row)));
    default:
        // Types without a case above go by how the column stores them, for instance ftInteger and
        // ftAutoInc as 32-bit integers.
        if (c.Storage() == TStorage::Int32) return TVariant(c.Int32(row));
        if (c.Storage() == TStorage::Text) return TVariant(AnsiString(c.Text(row)));
        if (c.Storage() == TStorage::Int64) return TVariant(c.Int64(row));
        return TVariant(c.Float64(row));
    }
}

AnsiString TField::DisplayTextAt(uint32_t row) const {
    return FieldDisplayText(desc(), column(), row);
}

AnsiString FieldDisplayText(const TFieldDesc& d, const TColumn& c, uint32_t row) {
    if (c.IsNull(row)) return "";
    const TFormatSettings& fs = FormatSettings();
    switch (d.DataType) {
    case ftDate:
        return DateToStr(c.Int32(row), fs);
    case ftTime:
        return TimeToStr(static_cast<double>(c.Int32(row)) / kMsPerDay, fs);
    case ftBoolean:
        return c.Int32(row) ? "True" : "False";
    case ftBCD:
    case ftFMTBcd:
        return scaledText(c.Int64(row), d.Scale, fs.DecimalSeparator, true);
    case ftDateTime:
    case ftTimeStamp:
        return DateTimeToStr(c.Float64(row), fs);
    default:
        break;
    }
    switch (c.Storage()) {
    case TStorage::Int32:
        return IntToStr(c.Int32(row));
    case TStorage::Int64:
        return IntToStr(c.Int64(row));
    case TStorage::Float64:
        return FloatToStr(c.Float64(row), fs);
    case TStorage::Text:
        return AnsiString(c.Text(row));
    }
    return "";
}

bool TField::IsNull() const {
    return IsNullAt(currentRow());
}
TVariant TField::Value() const {
    return ValueAt(currentRow());
}
AnsiString TField::AsString() const {
    return DisplayTextAt(currentRow());
}
AnsiString TField::DisplayText() const {
    return DisplayTextAt(currentRow());
}

// Null reads as 0, here and in the numeric getters below; a caller that must tell it from a stored
// 0 asks IsNull.
int32_t TField::AsInteger() const {
    TVariant v = Value();
    return v.IsNull() ? 0 : v.AsInteger();
}
int64_t TField::AsLargeInt() const {
    TVariant v = Value();
    return v.IsNull() ? 0 : v.AsInt64();
}
double TField::AsFloat() const {
    TVariant v = Value();
    return v.IsNull() ? 0 : v.AsDouble();
}
TDateTime TField::AsDateTime() const {
    TVariant v = Value();
    return v.IsNull() ? 0 : v.AsDateTime();
}
bool TField::AsBoolean() const {
    TVariant v = Value();
    return v.IsNull() ? false : v.AsBoolean();
}
