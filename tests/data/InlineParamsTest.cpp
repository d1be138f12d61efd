/*
 * Pins down how bound parameter values become literals inside a statement's text. Small builders
 * make typed parameters and format settings with known separators; the tests pass them either to
 * InlineParams, which rewrites a whole statement, or to ParamLiteral, which writes one value. The
 * tables cover which references count as parameters, which form each field type takes, and which
 * values make the call throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "data/InlineParams.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

namespace {

// Sets the separators and the time format that the expected literals depend on. ShortDateFormat is
// left alone, and the date literals below still come out month first.
TFormatSettings slashSettings() {
    TFormatSettings fs;
    fs.DateSeparator = '/';
    fs.TimeSeparator = ':';
    fs.DecimalSeparator = '.';
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

// DataType is set again after SetValue because a value given to an ftUnknown parameter retypes it:
// param("P", ftUnknown, 7) would otherwise end as ftInteger. The default TVariant() stands for a
// parameter with no value assigned.
TParam param(const char* name, TFieldType type, TVariant value = TVariant()) {
    TParam p(name, type, ptInput);
    p.SetValue(value);
    p.DataType = type;
    return p;
}

// Keeps the order of the list and lets a name occur twice, which the duplicate-name case needs.
TParams paramsOf(std::initializer_list<TParam> list) {
    TParams ps;
    for (const TParam& p : list)
        ps.Add(p);
    return ps;
}

} // namespace

TEST(InlineParams, WritesTheMovementStatementsValuesIn) {
    const AnsiString sql =
        "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL,         OPERACAO, "
        "ENDERECO, PROCESSO, USUARIO FROM MOV_PRODUTOS   WHERE (CODIGO = :xCODIGO) AND (DATA "
        "BETWEEN :xDATA1 AND :xDATA2) ORDER BY DATA, HORA                                     "
        "         \r\n";
    TParams ps;
    ps.CreateParam(ftUnknown, "xCODIGO", ptUnknown).SetAsInteger(15);
    // The fractions are times of day, 18:00 for 0.75. SetAsDateTime makes the parameter
    // ftDateTime, whose literal holds only the date, so 0.999 must neither show nor round up to 1
    // February.
    ps.CreateParam(ftUnknown, "xDATA1", ptUnknown).SetAsDateTime(EncodeDate(2024, 1, 1) + 0.75);
    ps.CreateParam(ftUnknown, "xDATA2", ptUnknown).SetAsDateTime(EncodeDate(2024, 1, 31) + 0.999);
    // The length changes by -6 where ":xCODIGO" (8 characters) becomes 15, and by +5 for each
    // 7-character date reference that becomes a 12-character literal.
    AnsiString out = InlineParams(sql, ps, slashSettings());
    EXPECT_NE(out.find("WHERE (CODIGO = 15) AND (DATA BETWEEN '01/01/2024' AND '01/31/2024') ORDER BY"),
              std::string::npos)
        << out;
    // Only the references changed; the CR LF became two spaces.
    EXPECT_EQ(out.size(), sql.size() - 6 + 5 + 5);
    // The first 140 characters end before the first reference and include runs of spaces, so
    // spacing has to be kept as written.
    EXPECT_EQ(out.substr(0, 140), sql.substr(0, 140));
    // The tail is the A of HORA, the statement's own trailing spaces and the two that replace CR
    // LF.
    EXPECT_EQ(out.substr(out.size() - 49), "A" + std::string(48, ' '));
}

// A reference is replaced only between delimiters or at an end of the text. Tab, space, CR, '!',
// '(', ')', ',', '.' and '?' delimit in these cases; '<', '|', ';' and '+' do not. An '=' directly
// before ':' gets a space after it, even within quotes and without parameters. So ":X=:X" with X
// as 7 becomes ":X= 7": the first reference is followed by '=' and stays, the second now follows a
// space.
TEST(InlineParams, EdgeCasesOfTheReferenceRules) {
    using Make = std::function<TParams()>;
    // Captures the parameter by value, so the factory stays usable after the temporary it was made
    // from is gone.
    auto one = [](TParam p) { return [p] { return paramsOf({p}); }; };
    auto i15 = param("xCODIGO", ftInteger, 15);
    // Names match whole and ignore case for ASCII letters only, so byte C7 is not matched by E7;
    // with two parameters of one name the first supplies the value. Text already written is not
    // searched again: A holding ":B" stays ':B' although B exists. Each apostrophe is doubled,
    // even in a pair that was doubled already.
    const struct {
        const char* name;
        const char* sql;
        Make params;
        const char* expected;
    } cases[] = {
        {"no parameters", "A\r\nB=:C\n'x=:y'", [] { return TParams(); }, "A  B= :C 'x= :y'"},
        {"equals sign", "CODIGO=:xCODIGO", one(i15), "CODIGO= 15"},
        {"spaced", "CODIGO = :xCODIGO", one(i15), "CODIGO = 15"},
        {"letter case", "(:xcodigo)", one(i15), "(15)"},
        {"non-ASCII letter case", "(:x\xC7) (:x\xE7)", one(param("x\xE7", ftInteger, 1)), "(:x\xC7) (1)"},
        {"prefix names", ":AB, :A",
         [] {
             return paramsOf({param("A", ftInteger, 1), param("AB", ftInteger, 2)});
         },
         "2, 1"},
        {"start and end", ":X=:X", one(param("X", ftInteger, 7)), ":X= 7"},
        {"whole text", ":X", one(param("X", ftInteger, 7)), "7"},
        {"start, end, CR", ":X\r:X", one(param("X", ftInteger, 7)), "7 7"},
        {"not delimited", "A<:X X||:X :X; :X+1 (:X)", one(param("X", ftInteger, 7)),
         "A<:X X||:X :X; :X+1 (7)"},
        {"every delimiter", "\t:X\t!:X!(:X),:X.?:X?", one(param("X", ftInteger, 7)), "\t7\t!7!(7),7.?7?"},
        {"literal never searched", ":A :B",
         [] {
             return paramsOf({param("A", ftString, ":B"), param("B", ftString, "x")});
         },
         "':B' 'x'"},
        {"literal next to a reference", "(:A) :B",
         [] {
             return paramsOf({param("A", ftString, "b :B"), param("B", ftInteger, 2)});
         },
         "('b :B') 2"},
        {"same name twice", "(:X, :x)",
         [] {
             return paramsOf({param("X", ftInteger, 1), param("x", ftInteger, 2)});
         },
         "(1, 1)"},
        {"unassigned unknown", "(:X)", one(param("X", ftUnknown)), "('')"},
        {"unassigned integer", "(:X)", one(param("X", ftInteger)), "()"},
        {"apostrophes", "(:X)", one(param("X", ftString, "O''Brien's")), "('O''''Brien''s')"},
        {"unreferenced", "SELECT 1", one(param("X", ftInteger, 7)), "SELECT 1"},
        {"name with dot", "(:a.b) (:a)", one(param("a.b", ftInteger, 3)), "(3) (:a)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InlineParams(c.sql, c.params(), slashSettings()), c.expected) << c.name;
}

// The date kinds read 7 as a day number: seven days after 30 December 1899 is 01/06/1900, month
// first. It has no fraction, so the time of day is 00:00:00.
TEST(InlineParams, LiteralOfEveryFieldType) {
    // One value, 7, under every kind shows which literal each kind writes.
    const char* expected[kFieldTypeCount] = {"'7'",        "'7'",          "7",      "7",   "7",
                                             "'7'",        "7.0000",       "7.0000", "'7'", "'01/06/1900'",
                                             "'00:00:00'", "'01/06/1900'", "7",      "7",   "'7'",
                                             "'7'",        "'7'",          "'7'",    "'7'", "'7'",
                                             "'7'",        "'7'",          "'7'",    "'7'", "'7'",
                                             "7",          "'7'",          "'7'",    "'7'", "'7'",
                                             "'7'",        "'7'",          "'7'",    "'7'", "'7'",
                                             "'7'",        "'01/06/1900'", "'7'"};
    // The table is indexed by the ordinal of TFieldType, so its entries must follow the enum's
    // order. If kFieldTypeCount grows, entries not filled in are null pointers.
    for (int t = 0; t < kFieldTypeCount; ++t) {
        auto type = static_cast<TFieldType>(t);
        EXPECT_EQ(ParamLiteral(param("P", type, 7), slashSettings()), expected[t]) << FieldTypeName(type);
    }
}

TEST(InlineParams, LiteralsOfTypedValues) {
    const TFormatSettings slash = slashSettings();
    TFormatSettings comma = slashSettings();
    // Numbers are written with '.' whatever this says, since SQL reads a comma as a separator. On
    // input, the texts "1,5" and "2.25" are both accepted for ftFloat under these settings.
    comma.DecimalSeparator = ',';
    comma.DateSeparator = '.';
    TFormatSettings dash = slashSettings();
    dash.DateSeparator = '-';
    TFormatSettings twelve = slashSettings();
    twelve.LongTimeFormat = "h:nn:ss ampm";
    // Day 29 and hour 13 tell the forms apart: 29 cannot be a month, and 13 becomes 1 PM on the
    // 12-hour clock.
    TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 0);
    // Integer text goes out unchanged once accepted, leading zeros included, while the float 15.0
    // is written 15. ftFloat and ftCurrency take four decimals; the BCD values are quoted and keep
    // their own digits. An unassigned float counts as 0 and an unassigned date as day 0, 30
    // December 1899.
    const struct {
        TParam p;
        // Refers to one of the locals above, which must therefore outlive the table.
        const TFormatSettings& fs;
        const char* literal;
    } cases[] = {
        {param("P", ftInteger, -42), slash, "-42"},
        {param("P", ftInteger, "-0042"), slash, "-0042"},
        {param("P", ftInteger, 15.0), slash, "15"},
        {param("P", ftLargeint, int64_t{-9'000'000'000'000}), slash, "-9000000000000"},
        {param("P", ftFloat, 1234.5), comma, "1234.5000"},
        {param("P", ftFloat, "1,5"), comma, "1.5000"},
        {param("P", ftFloat, "2.25"), comma, "2.2500"},
        {param("P", ftFloat), slash, "0.0000"},
        {param("P", ftCurrency, TVariant::OfCurrency(-0.25)), slash, "-0.2500"},
        {param("P", ftDate), slash, "'12/30/1899'"},
        {param("P", ftDate, TVariant::OfDate(when)), slash, "'02/29/2024'"},
        {param("P", ftTimeStamp, TVariant::OfSQLTimeStamp(when)), slash, "'02/29/2024'"},
        {param("P", ftDateTime, TVariant::OfDate(EncodeDate(5, 3, 4))), slash, "'03/04/0005'"},
        // The database reads "." dates day first: they are written with "/"; "-" stays.
        {param("P", ftDate, TVariant::OfDate(when)), comma, "'02/29/2024'"},
        {param("P", ftDate, TVariant::OfDate(when)), dash, "'02-29-2024'"},
        {param("P", ftTime, TVariant::OfDate(when)), slash, "'13:45:10'"},
        {param("P", ftTime, TVariant::OfDate(when)), twelve, "'1:45:10 PM'"},
        {param("P", ftString, true), slash, "'True'"},
        {param("P", ftBCD, TVariant::OfCurrency(12.5)), comma, "'12.5'"},
        {param("P", ftFMTBcd, TVariant::OfFMTBcd("12.30")), comma, "'12.30'"},
        {param("P", ftString, TVariant::OfDate(when)), slash, "'02/29/2024 13:45:10'"},
        {param("P", ftString, "caf\xE9"), slash, "'caf\xE9'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParamLiteral(c.p, c.fs), c.literal) << c.literal;
}

// Values are not bent to fit: 1.5 is not rounded for an integer, True is not 1, and text given for
// a date is read as a number, which "01/01/2024" is not. Integer text is written without quotes,
// so it may hold only a sign and digits; an empty text and a lone '-' are refused too. Day number
// 1e7 lies more than 27,000 years after 1899, past the last valid date.
TEST(InlineParams, ValuesWithoutALiteralFailAndNothingIsReturned) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        TParam p;
        const char* message;
    } cases[] = {
        {param("P", ftString, TVariant::Null()),
         "Could not convert variant of type (Null) into type (String)"},
        {param("P", ftInteger, TVariant::Null()),
         "Could not convert variant of type (Null) into type (Integer)"},
        {param("P", ftFloat, TVariant::Null()),
         "Could not convert variant of type (Null) into type (Double)"},
        {param("P", ftDate, TVariant::Null()), "Could not convert variant of type (Null) into type (Double)"},
        {param("P", ftInteger, 1.5), "'1.5' is not a valid integer value"},
        {param("P", ftInteger, "12a"), "'12a' is not a valid integer value"},
        {param("P", ftInteger, "1 OR 1=1"), "'1 OR 1=1' is not a valid integer value"},
        {param("P", ftInteger, ""), "'' is not a valid integer value"},
        {param("P", ftSmallint, "-"), "'-' is not a valid integer value"},
        {param("P", ftInteger, true), "'True' is not a valid integer value"},
        {param("P", ftBytes, TVariant::OfBytes("\x01\x02")),
         "Could not convert variant of type (Array Byte) into type (Integer)"},
        {param("P", ftBlob, TVariant::OfBytes("\x01")),
         "Could not convert variant of type (Array Byte) into type (String)"},
        {param("P", ftFloat, "abc"), "'abc' is not a valid floating point value"},
        {param("P", ftFloat, inf), "'INF' is not a valid number"},
        {param("P", ftDate, "01/01/2024"), "'01/01/2024' is not a valid floating point value"},
        {param("P", ftDate, 1e7), "'10000000' is not a valid date"},
        {param("P", ftTime, true), "Could not convert variant of type (Boolean) into type (Double)"},
    };
    for (const auto& c : cases) {
        // A comes first and converts without trouble, so each case shows that one failing value
        // makes the whole call throw instead of returning a half-written statement.
        TParams ps = paramsOf({param("A", ftInteger, 1), c.p});
        try {
            InlineParams("(:A, :P)", ps, slashSettings());
            // ADD_FAILURE records the miss and lets the remaining cases run.
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_TRUE(dynamic_cast<const EConvertError*>(&e) || dynamic_cast<const EVariantError*>(&e));
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}
