/*
 * Maps dataset field types to the packet's type names and back. A type is written as a pair,
 * XmlFieldTypeOf for the fieldtype and SubTypeOf for what the fieldtype alone cannot tell apart,
 * and FieldTypeOfXml takes that pair to choose a type again. The way back is not exact, because
 * several types share one pair.
 */
#include "platform/packet/PacketFieldTypes.h"

#include "platform/core/SysUtils.h"

namespace packet {

// Types that share a SUBTYPE merge when read back: ftOraClob is written as Text and returns as
// ftMemo, and ftParadoxOle as Binary and returns as ftBlob.
std::string_view SubTypeOf(TFieldType t) {
    switch (t) {
    case ftAutoInc:
        return "Autoinc";
    case ftCurrency:
        return "Money";
    case ftFixedChar:
        return "FixedChar";
    case ftGuid:
        return "Guid";
    case ftMemo:
    case ftOraClob:
        return "Text";
    case ftFmtMemo:
        return "Formatted";
    case ftGraphic:
        return "Graphics";
    case ftTypedBinary:
        return "TypedBinary";
    case ftBlob:
    case ftOraBlob:
    case ftParadoxOle:
    case ftDBaseOle:
        return "Binary";
    default:
        return {};
    }
}

TFieldType BlobTypeOfSubType(std::string_view subType) {
    if (SameText(subType, "Text")) return ftMemo;
    if (SameText(subType, "Formatted")) return ftFmtMemo;
    if (SameText(subType, "Graphics")) return ftGraphic;
    if (SameText(subType, "TypedBinary")) return ftTypedBinary;
    return ftBlob;
}

bool IsTextBlob(TFieldType t) {
    return t == ftMemo || t == ftFmtMemo || t == ftOraClob;
}

// An empty result marks a type that has no fieldtype. A type added here needs a matching branch in
// FieldTypeOfXml, or it reads back as ftUnknown.
std::string_view XmlFieldTypeOf(TFieldType t) {
    switch (t) {
    case ftSmallint:
        return "i2";
    case ftInteger:
    case ftAutoInc:
        return "i4";
    case ftLargeint:
        return "i8";
    case ftWord:
        return "ui2";
    case ftBoolean:
        return "boolean";
    case ftFloat:
    case ftCurrency:
        return "r8";
    case ftBCD:
        return "fixed";
    case ftFMTBcd:
        return "fixedFMT";
    case ftDate:
        return "date";
    case ftTime:
        return "time";
    case ftDateTime:
        return "dateTime";
    case ftTimeStamp:
        return "SQLdateTime";
    case ftString:
    case ftFixedChar:
    case ftGuid:
        return "string";
    case ftWideString:
        return "string.uni";
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftParadoxOle:
    case ftDBaseOle:
        return "bin.hex";
    default:
        return {};
    }
}

// A SUBTYPE that a branch does not look for is ignored, so i4 with Money is still ftInteger. The
// narrower i1, ui1 and r4 are read into wider types, although XmlFieldTypeOf does not produce
// those names.
TFieldType FieldTypeOfXml(std::string_view fieldType, std::string_view subType) {
    auto is = [&](std::string_view name) { return SameText(fieldType, name); };
    if (is("i4")) return SameText(subType, "Autoinc") ? ftAutoInc : ftInteger;
    if (is("i2") || is("i1")) return ftSmallint;
    if (is("i8")) return ftLargeint;
    if (is("ui1") || is("ui2")) return ftWord;
    if (is("ui4")) return ftLargeint; // does not fit a 32-bit signed integer
    if (is("r8")) return SameText(subType, "Money") ? ftCurrency : ftFloat;
    if (is("r4")) return ftFloat;
    if (is("fixed")) return ftBCD;
    if (is("fixedFMT")) return ftFMTBcd;
    if (is("boolean")) return ftBoolean;
    if (is("date")) return ftDate;
    if (is("time")) return ftTime;
    if (is("dateTime")) return ftDateTime;
    if (is("SQLdateTime")) return ftTimeStamp;
    if (is("string")) {
        if (SameText(subType, "FixedChar")) return ftFixedChar;
        if (SameText(subType, "Guid")) return ftGuid;
        return ftString;
    }
    if (is("string.uni")) return ftWideString;
    // Without a SUBTYPE these are plain bytes: ftBytes and ftVarBytes are both written that way,
    // so ftBytes comes back as ftVarBytes. This test must come before BlobTypeOfSubType, which
    // would turn an empty SUBTYPE into ftBlob.
    if (is("bin.hex")) return subType.empty() ? ftVarBytes : BlobTypeOfSubType(subType);
    return ftUnknown;
}

} // namespace packet
