// Parameters of a statement: name, data type, direction and value, in the ordered collection
// that every query keeps.
#pragma once

#include <vector>

#include "platform/core/Variant.h"
#include "platform/dataset/FieldType.h"

enum TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
public:
    TParam() = default;
    explicit TParam(AnsiString name, TFieldType type = ftUnknown, TParamType kind = ptUnknown)
        : Name(std::move(name)), DataType(type), ParamType(kind) {}

    AnsiString Name;
    TFieldType DataType = ftUnknown;
    TParamType ParamType = ptUnknown;

    const TVariant& Value() const { return FValue; }
    // A plain value gives an unset data type the type of the value; a set type is kept.
    void SetValue(const TVariant& v);
    // Typed setters set the data type too.
    void SetAsInteger(int32_t v);
    void SetAsSmallInt(int16_t v);
    void SetAsLargeInt(int64_t v);
    void SetAsFloat(double v);
    void SetAsCurrency(double v);
    void SetAsBoolean(bool v);
    void SetAsString(const AnsiString& v);
    void SetAsDate(TDateTime v);
    void SetAsTime(TDateTime v);
    void SetAsDateTime(TDateTime v);
    void Clear() { FValue = TVariant(); }
    bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }

    // The field type a plain value of this kind gives an untyped parameter.
    static TFieldType TypeOfValue(TVarType t);

private:
    TVariant FValue;
};

class TParams {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TParam& operator[](int i) { return FItems.at(static_cast<size_t>(i)); }
    const TParam& operator[](int i) const { return FItems.at(static_cast<size_t>(i)); }
    TParam& CreateParam(TFieldType type, const AnsiString& name, TParamType kind);
    TParam& Add(const TParam& p);
    void Clear() { FItems.clear(); }
    // The first parameter whose name equals name ignoring case, or null.
    TParam* FindParam(const AnsiString& name);
    const TParam* FindParam(const AnsiString& name) const;
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TParam> FItems;
};
