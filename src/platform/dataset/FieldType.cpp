/*
 * Turns a field type into its name through a table indexed by the type's number, so the names must
 * stand in the order of TFieldType.
 */
#include "platform/dataset/FieldType.h"

const char* FieldTypeName(TFieldType t) {
    static const char* const kNames[kFieldTypeCount] = {
        "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
        "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
        "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
        "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
        "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
        "ftTimeStamp",  "ftFMTBcd"};
    // A number past the last type, possible through a cast, must not index the table.
    return t < kFieldTypeCount ? kNames[t] : "ftUnknown";
}
