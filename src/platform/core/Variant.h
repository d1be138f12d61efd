// A variant value as parameters and fields carry it: unassigned, null, or one value of an
// integer, floating-point, currency, date-time, text, boolean or byte-array kind.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Cp1252.h"
#include "platform/core/DateTime.h"

enum class TVarType : uint8_t {
    Empty,
    Null,
    SmallInt, // 16-bit signed
    ShortInt, // 8-bit signed
    Byte,     // 8-bit unsigned
    Word,     // 16-bit unsigned
    Integer,  // 32-bit signed
    LongWord, // 32-bit unsigned
    Int64,
    Single,
    Double,
    Currency,
    Date,
    String,
    Boolean,
    Bytes, // array of bytes
    SQLTimeStamp,
    FMTBcd, // exact decimal, kept as its text
};

const char* VarTypeName(TVarType t);

class TVariant {
public:
    TVariant() = default;
    static TVariant Null();
    TVariant(int32_t v) : FType(TVarType::Integer), FInt(v) {}
    TVariant(int64_t v) : FType(TVarType::Int64), FInt(v) {}
    TVariant(double v) : FType(TVarType::Double), FFloat(v) {}
    TVariant(bool v) : FType(TVarType::Boolean), FInt(v ? 1 : 0) {}
    TVariant(const char* v) : FType(TVarType::String), FText(v) {}
    TVariant(AnsiString v) : FType(TVarType::String), FText(std::move(v)) {}
    static TVariant OfInteger(TVarType t,
                              int64_t v); // SmallInt, ShortInt, Byte, Word, Integer, LongWord, Int64
    static TVariant OfSingle(float v);
    static TVariant OfCurrency(double v);
    static TVariant OfDate(TDateTime v);
    static TVariant OfSQLTimeStamp(TDateTime v);
    static TVariant OfFMTBcd(AnsiString decimalText);
    static TVariant OfBytes(std::string bytes);

    TVarType VarType() const { return FType; }
    bool IsEmpty() const { return FType == TVarType::Empty; }
    bool IsNull() const { return FType == TVarType::Null; }
    bool IsIntegral() const;
    bool IsFloating() const; // Single, Double, Currency, Date, SQLTimeStamp

    // Conversions; EVariantError "Could not convert variant of type (X) into type (Y)" when the
    // value has no such form. Empty converts to 0, false or an empty text; Null to nothing.
    int64_t AsInt64() const;
    int32_t AsInteger() const;
    double AsDouble() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    AnsiString AsString() const;
    // The raw integer / float / text of the value as stored (no conversion).
    int64_t RawInt() const { return FInt; }
    double RawFloat() const { return FFloat; }
    const std::string& RawText() const { return FText; }

    bool operator==(const TVariant& o) const;

private:
    [[noreturn]] void fail(const char* target) const;
    TVarType FType = TVarType::Empty;
    int64_t FInt = 0;
    double FFloat = 0;
    std::string FText;
};
