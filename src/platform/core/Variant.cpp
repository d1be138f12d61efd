/*
 * Implements a tagged value: FType names the kind, and one of FInt, FFloat or FText holds the
 * content while the other two keep their defaults. The factories go through a constructor that
 * fills the right store and then overwrite FType with the narrower kind. Conversions branch on
 * FType; AsInteger builds on AsInt64, while AsDateTime and the last step of AsBoolean build on
 * AsDouble. A kind without the wanted form ends in fail, whereas text that does not parse raises
 * EConvertError.
 */
#include "platform/core/Variant.h"

#include <cmath>
#include <limits>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/SysUtils.h"

const char* VarTypeName(TVarType t) {
    switch (t) {
    case TVarType::Empty:
        return "Empty";
    case TVarType::Null:
        return "Null";
    case TVarType::SmallInt:
        return "Smallint";
    case TVarType::ShortInt:
        return "Shortint";
    case TVarType::Byte:
        return "Byte";
    case TVarType::Word:
        return "Word";
    case TVarType::Integer:
        return "Integer";
    case TVarType::LongWord:
        return "LongWord";
    case TVarType::Int64:
        return "Int64";
    case TVarType::Single:
        return "Single";
    case TVarType::Double:
        return "Double";
    case TVarType::Currency:
        return "Currency";
    case TVarType::Date:
        return "Date";
    case TVarType::String:
        return "String";
    case TVarType::Boolean:
        return "Boolean";
    case TVarType::Bytes:
        return "Array Byte";
    case TVarType::SQLTimeStamp:
        return "SQLTimeStamp";
    case TVarType::FMTBcd:
        return "FMTBcd";
    }
    // Reached only by a value outside the enumeration, since each enumerator has its own case.
    return "Unknown";
}

TVariant TVariant::Null() {
    TVariant v;
    v.FType = TVarType::Null;
    return v;
}

// The value is stored as passed, without a range check against t. t must be an integral kind,
// because the conversions read FInt only for those and for Boolean.
TVariant TVariant::OfInteger(TVarType t, int64_t value) {
    TVariant v(value);
    v.FType = t;
    return v;
}

// Widening to double is exact but keeps the float's rounding: 0.1f is held as about 0.100000001,
// which differs from the double 0.1.
TVariant TVariant::OfSingle(float value) {
    TVariant v(static_cast<double>(value));
    v.FType = TVarType::Single;
    return v;
}

TVariant TVariant::OfCurrency(double value) {
    // Rounds to four decimals, halves away from zero: 2.34567 becomes 23456.7, then 23457, then
    // 2.3457.
    TVariant v(std::round(value * 10000.0) / 10000.0);
    v.FType = TVarType::Currency;
    return v;
}

TVariant TVariant::OfDate(TDateTime value) {
    TVariant v(value);
    v.FType = TVarType::Date;
    return v;
}

TVariant TVariant::OfSQLTimeStamp(TDateTime value) {
    TVariant v(value);
    v.FType = TVarType::SQLTimeStamp;
    return v;
}

// The text is not parsed here; a malformed decimal shows up only when a numeric conversion reads
// it.
TVariant TVariant::OfFMTBcd(AnsiString decimalText) {
    TVariant v(std::move(decimalText));
    v.FType = TVarType::FMTBcd;
    return v;
}

TVariant TVariant::OfBytes(std::string bytes) {
    TVariant v(std::move(bytes));
    v.FType = TVarType::Bytes;
    return v;
}

bool TVariant::IsIntegral() const {
    switch (FType) {
    case TVarType::SmallInt:
    case TVarType::ShortInt:
    case TVarType::Byte:
    case TVarType::Word:
    case TVarType::Integer:
    case TVarType::LongWord:
    case TVarType::Int64:
        return true;
    default:
        return false;
    }
}

bool TVariant::IsFloating() const {
    switch (FType) {
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Currency:
    case TVarType::Date:
    case TVarType::SQLTimeStamp:
        return true;
    default:
        return false;
    }
}

// Never returns, which is why the conversions may end in this call without a return statement.
void TVariant::fail(const char* target) const {
    throw EVariantError(AnsiString("Could not convert variant of type (") + VarTypeName(FType) +
                        ") into type (" + target + ")");
}

int64_t TVariant::AsInt64() const {
    if (FType == TVarType::Empty) return 0;
    // True is stored as 1 but converts to -1, the numeric value of a true variant; AsDouble
    // negates in the same way.
    if (IsIntegral() || FType == TVarType::Boolean) return FType == TVarType::Boolean ? -FInt : FInt;
    if (IsFloating()) {
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        double r = std::nearbyint(FFloat);
        // The bound lies just below 2^63 (about 9.223e18), so the cast cannot overflow; NaN and
        // infinities are refused first.
        if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18) fail("Int64");
        return static_cast<int64_t>(r);
    }
    if (FType == TVarType::String || FType == TVarType::FMTBcd) {
        int64_t v;
        // The integer parse comes first because a double would lose digits above 2^53. Text such
        // as "12.6" fails here, parses as a float and rounds to 13.
        if (TryStrToInt64(FText, v)) return v;
        double d;
        if (TryStrToFloat(FText, d, FormatSettings().DecimalSeparator) && std::fabs(d) < 9.2e18)
            return static_cast<int64_t>(std::nearbyint(d));
        throw EConvertError(FormatMessage("'%s' is not a valid integer value", FText));
    }
    fail("Int64");
}

int32_t TVariant::AsInteger() const {
    int64_t v = AsInt64();
    // A LongWord of 3000000000 passes AsInt64 but is refused here instead of wrapping to a
    // negative number.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) fail("Integer");
    return static_cast<int32_t>(v);
}

double TVariant::AsDouble() const {
    if (FType == TVarType::Empty) return 0;
    if (IsIntegral()) return static_cast<double>(FInt);
    if (FType == TVarType::Boolean) return static_cast<double>(-FInt);
    if (IsFloating()) return FFloat;
    if (FType == TVarType::String || FType == TVarType::FMTBcd) {
        double d;
        // Exact decimals are read with '.' whatever the regional settings, while ordinary text
        // follows the configured separator.
        if (TryStrToFloat(FText, d, FType == TVarType::FMTBcd ? '.' : FormatSettings().DecimalSeparator))
            return d;
        throw EConvertError("'" + FText + "' is not a valid floating point value");
    }
    fail("Double");
}

TDateTime TVariant::AsDateTime() const {
    // Text is refused even when it holds a number that AsDouble could read.
    if (FType == TVarType::String) fail("Date");
    return AsDouble();
}

bool TVariant::AsBoolean() const {
    if (FType == TVarType::Empty) return false;
    if (FType == TVarType::String) {
        // Other text falls through to AsDouble: "0" is false, "2" is true, and "yes" raises
        // EConvertError.
        if (SameText(FText, "true")) return true;
        if (SameText(FText, "false")) return false;
    }
    // Checked before AsDouble so that the error names Boolean, not Double, as the target.
    if (FType == TVarType::Null || FType == TVarType::Bytes) fail("Boolean");
    return AsDouble() != 0;
}

AnsiString TVariant::AsString() const {
    switch (FType) {
    case TVarType::Empty:
        return "";
    case TVarType::Null:
        fail("String");
    case TVarType::Boolean:
        return FInt ? "True" : "False";
    case TVarType::String:
    case TVarType::FMTBcd:
        return FText;
    case TVarType::Date:
    case TVarType::SQLTimeStamp:
        return DateTimeToStr(FFloat);
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Currency:
        return FloatToStr(FFloat);
    case TVarType::Bytes:
        fail("String");
    default:
        // Only the integral kinds get here; the others have their own case.
        return IntToStr(FInt);
    }
}

bool TVariant::operator==(const TVariant& o) const {
    // The kind counts too, so an Integer 5 and an Int64 5 differ. Two NaN values compare equal,
    // unlike plain doubles, so a copy always equals its source.
    return FType == o.FType && FInt == o.FInt &&
           (FFloat == o.FFloat || (std::isnan(FFloat) && std::isnan(o.FFloat))) && FText == o.FText;
}
