// The statement side of the query component: the line list and its notifications, the parameter
// markers, ParamByName and the rules for writing the SQL property.
#include <gtest/gtest.h>

#include "data/LumoIBQuery.h"
#include "platform/core/Exception.h"
#include "platform/dataset/ParamMarkers.h"

namespace {

// Keeps order and repeats, both of which the tests compare.
std::vector<AnsiString> names(const TParams& params) {
    std::vector<AnsiString> out;
    for (const auto& p : params)
        out.push_back(p.Name);
    return out;
}

TEST(StringList, TextValuesAndOneNotificationPerBatch) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.Clear();
    EXPECT_EQ(changes, 0) << "emptying an empty list is no change";
    list.Add("user_name=ana");
    // A name ends at the first '=', so this value is "a=b". Lookup ignores case, and a missing
    // name gives an empty text.
    list.Add("PASSWORD=a=b");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.Text(), "user_name=ana\r\nPASSWORD=a=b\r\n");
    EXPECT_EQ(list.Values("USER_NAME"), "ana");
    EXPECT_EQ(list.Values("password"), "a=b");
    EXPECT_EQ(list.Values("role"), "");
    list.BeginUpdate();
    list.Clear();
    list.Add("x");
    // Updates nest: the inner EndUpdate leaves the count at 2, and only the outer one reports the
    // clearing and both additions as a single change.
    list.BeginUpdate();
    list.Add("y");
    list.EndUpdate();
    EXPECT_EQ(changes, 2);
    list.EndUpdate();
    EXPECT_EQ(changes, 3);
    // CR LF, LF and CR each end a line, which gives four lines but one notification.
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], "d");
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(changes, 5);
}

// Text in single quotes, double quotes or backticks hides its colons, and an unclosed quote hides
// the rest. A "::" is a cast, not a marker. An unquoted name runs to a space, ')', ',', ';', CR or
// LF, so "x+1" is one name; a quoted name may hold spaces. A colon at the very end gives a marker
// with an empty name, and a repeated name is reported each time.
TEST(ParamMarkers, NamesByTheScanningRules) {
    struct Case {
        const char* sql;
        std::vector<AnsiString> names;
    };
    const Case cases[] = {
        {"WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2)", {"xCODIGO", "xDATA1", "xDATA2"}},
        {"SELECT '12:30', \"a:b\", `c:d` FROM T WHERE X = :x", {"x"}},
        {"SELECT A::INTEGER FROM T", {}},
        {"WHERE A = :x+1", {"x+1"}},
        {"WHERE (A = :x)", {"x"}},
        {"WHERE A = :x OR B = :x", {"x", "x"}},
        {"WHERE A=:a,:b;:c\r\n:d\n:e", {"a", "b", "c", "d", "e"}},
        {"WHERE A = :x\tAND B = 1", {"x\tAND"}}, // a TAB ends no name
        {"WHERE A = :'my name' AND B = :\"q\"", {"my name", "q"}},
        {"WHERE A = 'it''s' AND B = :y", {"y"}},
        {"WHERE A = 'open :z", {}},
        {"WHERE A = :", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<AnsiString> got;
        for (const auto& m : ScanParamMarkers(c.sql))
            got.push_back(m.Name);
        EXPECT_EQ(got, c.names);
    }
    // Position counts from 0 and points at the colon. Length takes in the colon and both quotes, 1
    // + 5 = 6, though the name itself is just q x.
    auto m = ScanParamMarkers("A = :'q x' + 1");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Position, 4u);
    EXPECT_EQ(m[0].Length, 6u);
}

// Each change of the line list rebuilds Params at once. Markers that differ only in case make two
// parameters, yet lookup ignores case, so asking for "A" returns the one called "a" and leaves the
// second empty.
TEST(LumoIBQuery, ParamsFollowTheStatement) {
    TLumoIBQuery q("Qry_Consulta");
    EXPECT_TRUE(q.ReadOnly);
    EXPECT_FALSE(q.Active());
    q.SQL().Add("SELECT DATA FROM MOV_PRODUTOS");
    q.SQL().Add("WHERE CODIGO = :xCODIGO");
    EXPECT_EQ(names(q.Params), std::vector<AnsiString>{"xCODIGO"});
    EXPECT_EQ(q.Params[0].DataType, ftUnknown);
    EXPECT_EQ(q.Params[0].ParamType, ptUnknown);
    q.SQL().SetText("SELECT 1 FROM T WHERE A = :a AND B = :A");
    EXPECT_EQ(names(q.Params), (std::vector<AnsiString>{"a", "A"}));
    q.ParamByName("A").SetAsInteger(5);
    EXPECT_EQ(q.Params[0].Value().AsInteger(), 5) << "ParamByName reaches the first of the name";
    EXPECT_TRUE(q.Params[1].Value().IsEmpty());
    q.SQL().Clear();
    EXPECT_EQ(q.Params.Count(), 0);
}

// The component's name and a colon lead the error message only when the component has a name. Byte
// E3 is the letter ã in Windows-1252.
TEST(LumoIBQuery, ParamByNameIgnoresCaseAndNamesTheMissingOne) {
    TLumoIBQuery q("Qry_Consulta");
    q.SQL().SetText("WHERE CODIGO = :xCODIGO");
    q.ParamByName("xCodigo").SetAsInteger(7);
    EXPECT_EQ(q.Params[0].DataType, ftInteger);
    try {
        q.ParamByName("xData1");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Qry_Consulta: Parametro 'xData1' n\xE3o encontrado");
    }
    TLumoIBQuery unnamed;
    try {
        unnamed.ParamByName("x");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parametro 'x' n\xE3o encontrado");
    }
}

TEST(LumoIBQuery, SameTextRules) {
    TLumoIBQuery q("Q");
    const char* text = "SELECT 1 FROM T WHERE A = :a";
    q.SQL().SetText(text);
    q.ParamByName("a").SetAsInteger(1);

    TStringList same;
    same.SetText(text);
    // An equal text passed to SetSQL leaves the parameters alone; the same text set through SQL()
    // makes them anew, with neither value nor type.
    q.SetSQL(same);
    EXPECT_EQ(q.Params[0].Value().AsInteger(), 1) << "the same text keeps the values";

    q.SQL().SetText(text);
    EXPECT_TRUE(q.Params[0].Value().IsEmpty()) << "setting the text always rebuilds";
    EXPECT_EQ(q.Params[0].DataType, ftUnknown);

    int changes = 0;
    q.ParamByName("a").SetAsInteger(2);
    TStringList other;
    other.SetText("SELECT 1 FROM T WHERE A = :a AND B = :b");
    // The query follows its line list through this handler, so the replacement has to call the old
    // one; otherwise Params would still describe the former text. The count of 1 shows that SetSQL
    // swaps the whole text in one batch.
    auto before = q.SQL().OnChange;
    q.SQL().OnChange = [&] {
        ++changes;
        before();
    };
    q.SetSQL(other);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(names(q.Params), (std::vector<AnsiString>{"a", "b"}));
    EXPECT_EQ(q.SQL().Text(), "SELECT 1 FROM T WHERE A = :a AND B = :b\r\n");
}

} // namespace
