/*
 * Checks how values give parameters their types, and how the list finds a parameter by name.
 */
#include <gtest/gtest.h>

#include "platform/dataset/Params.h"

// An assigned value types a parameter only while it is ftUnknown. The kinds do not map one to one:
// LongWord becomes ftFloat, Word becomes ftInteger and currency becomes ftBCD. Bytes and null
// leave the type unknown.
TEST(Params, PlainValuesTypeAnUntypedParameter) {
    struct Case {
        TVariant value;
        TFieldType type;
    } cases[] = {
        {TVariant::OfInteger(TVarType::SmallInt, 1), ftSmallint},
        {TVariant::OfInteger(TVarType::ShortInt, 1), ftSmallint},
        {TVariant::OfInteger(TVarType::Byte, 1), ftSmallint},
        {TVariant(int32_t(1)), ftInteger},
        {TVariant::OfInteger(TVarType::Word, 1), ftInteger},
        {TVariant(1.5), ftFloat},
        {TVariant::OfSingle(1.5f), ftFloat},
        {TVariant::OfInteger(TVarType::LongWord, 1), ftFloat},
        {TVariant::OfCurrency(1.5), ftBCD},
        {TVariant::OfDate(1), ftDateTime},
        {TVariant("x"), ftString},
        {TVariant(true), ftBoolean},
        {TVariant(int64_t(1)), ftLargeint},
        {TVariant::OfSQLTimeStamp(1), ftTimeStamp},
        {TVariant::OfFMTBcd("1.5"), ftFMTBcd},
        {TVariant::OfBytes("ab"), ftUnknown},
        {TVariant::Null(), ftUnknown},
    };
    for (const auto& c : cases) {
        TParam p("x");
        p.SetValue(c.value);
        EXPECT_EQ(p.DataType, c.type) << VarTypeName(c.value.VarType());
    }
    // SetValue keeps a type that is already set, so the integer 5 leaves ftString in place, while
    // the typed setter SetAsDateTime replaces it.
    TParam typed("y", ftString);
    typed.SetValue(TVariant(int32_t(5)));
    EXPECT_EQ(typed.DataType, ftString);
    typed.SetAsDateTime(3.5);
    EXPECT_EQ(typed.DataType, ftDateTime);
}

TEST(Params, FindsTheFirstByNameIgnoringCase) {
    TParams ps;
    ps.CreateParam(ftUnknown, "xCODIGO", ptUnknown);
    ps.CreateParam(ftUnknown, "xCODIGO", ptUnknown).SetAsInteger(2);
    ASSERT_NE(ps.FindParam("xCodigo"), nullptr);
    // Comparing addresses shows that FindParam returns the list's own first element, not a copy or
    // the second one of the same name.
    EXPECT_EQ(ps.FindParam("xCodigo"), &ps[0]);
    EXPECT_EQ(ps.FindParam("nope"), nullptr);
}
