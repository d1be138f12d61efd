// The kinds of fields and parameters, numbered as the dataset platform numbers them.
#pragma once

#include <cstdint>

// FieldTypeName uses these numbers as table indexes, so inserting or moving a type shifts the
// names of those after it.
enum TFieldType : uint8_t {
    ftUnknown = 0,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};

// ftFMTBcd is 37, hence 38 types; a type added after it must replace it here.
constexpr int kFieldTypeCount = ftFMTBcd + 1;

const char* FieldTypeName(TFieldType t); // "ftInteger", ...
