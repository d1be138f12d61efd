#include <gtest/gtest.h>

#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/MessageBox.h"
#include "support/common/SortChecks.h"
#include "util/DataSetSort.h"

namespace {

// The columns of the movement list, in the order the movement statement selects them.
std::shared_ptr<TDataPacket> movementRows() {
    // The order of the fields matters: sort texts count columns from 1, so "3" is QUANTIDADE and
    // "9" is USUARIO, while Column() below counts from 0.
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"DATA", ftDate});
    p->AddField({"HORA", ftTime});
    p->AddField({"QUANTIDADE", ftFloat});
    p->AddField({"ESTOQUE_ANTERIOR", ftFloat});
    p->AddField({"ESTOQUE_ATUAL", ftFloat});
    p->AddField({"OPERACAO", ftString, 20});
    p->AddField({"ENDERECO", ftString, 40});
    p->AddField({"PROCESSO", ftString, 200});
    p->AddField({"USUARIO", ftString, 30});
    struct Row {
        int date, ms;
        double qty;
        const char* user;
    };
    // The ties carry the checks: two rows share quantity 5, two pairs share a date, and JOAO
    // appears twice. Times are milliseconds, so 36'000'000 is 10:00.
    const Row rows[] = {{45300, 36'000'000, 5, "maria"},
                        {45292, 50'000'000, -2, "JOAO"},
                        {45300, 30'000'000, 12, "ANA"},
                        {45292, 40'000'000, 5, "Jose"},
                        {45310, 1'000, 0.5, "JOAO"}};
    for (const Row& r : rows) {
        p->Column(0).AppendInt32(r.date);
        p->Column(1).AppendInt32(r.ms);
        p->Column(2).AppendFloat64(r.qty);
        p->Column(3).AppendFloat64(100);
        p->Column(4).AppendFloat64(100 + r.qty);
        p->Column(5).AppendText("VENDA");
        p->Column(6).AppendText("10.0.0.1");
        p->Column(7).AppendText("PDV");
        p->Column(8).AppendText(r.user);
        p->CommitRow();
    }
    return p;
}

std::vector<AnsiString> column(TClientDataSet& ds, const char* field) {
    return tvtest::ColumnValues(ds, field);
}

class SortFixture : public ::testing::Test {
protected:
    // The texts compared are the C form's ("0.5"), whatever locale the tests run under.
    void SetUp() override {
        FormatSettings() = TFormatSettings{};
        Query.LoadPacket(movementRows());
    }
    void TearDown() override { FormatSettings() = FSavedSettings; }

    // The texts of the boxes shown, each checked to be an information box.
    std::vector<AnsiString> Boxes() const { return tvtest::InformationBoxTexts(FRecorder); }
    void ClearBoxes() { FRecorder.Boxes.clear(); }

    TClientDataSet Query{"Qry_Consulta"};

private:
    const TFormatSettings FSavedSettings = FormatSettings();
    RecordingMessageBoxes FRecorder;
    ScopedMessageBoxes FScope{FRecorder};
};

} // namespace

TEST_F(SortFixture, TitleClickTextsSelectAnIndexOverTheColumnsField) {
    // Moves off the first row, so that RecNo() being 1 afterwards shows that the sort itself went
    // back there.
    Query.Last();
    SortLoadedRows(Query, "3 Desc");
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(Query.IndexDefs.Count(), 1);
    EXPECT_EQ(Query.IndexDefs[0].Name, "IDX_QUANTIDADE");
    EXPECT_EQ(Query.IndexDefs[0].Fields, "QUANTIDADE");
    EXPECT_EQ(Query.IndexDefs[0].Options, ixDescending);
    EXPECT_EQ(Query.IndexName(), "IDX_QUANTIDADE");
    EXPECT_EQ(Query.RecNo(), 1);
    EXPECT_EQ(column(Query, "QUANTIDADE"), (std::vector<AnsiString>{"12", "5", "5", "0.5", "-2"}));
    // Equal quantities keep the order in which they were loaded.
    EXPECT_EQ(column(Query, "USUARIO")[1], "maria");

    // A new sort replaces the previous index definition instead of adding one: the count stays at
    // 1.
    SortLoadedRows(Query, "9");
    ASSERT_EQ(Query.IndexDefs.Count(), 1);
    EXPECT_EQ(Query.IndexName(), "IDX_USUARIO");
    EXPECT_EQ(Query.IndexDefs[0].Options, 0);
    // Letter case counts: capitals before small letters.
    EXPECT_EQ(column(Query, "USUARIO"), (std::vector<AnsiString>{"ANA", "JOAO", "JOAO", "Jose", "maria"}));
}

TEST_F(SortFixture, SeveralKeysGiveAnAscendingFieldOrdering) {
    // Two keys leave IndexName empty and order by DATA, then HORA. On the earliest date Jose
    // (40'000'000) comes before JOAO (50'000'000), on the next ANA (30'000'000) before maria
    // (36'000'000), and the JOAO row with the latest date ends the list.
    SortLoadedRows(Query, "1,2 DESC");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Query.IndexName(), "");
    EXPECT_EQ(Query.IndexFieldNames(), "DATA;HORA");
    ASSERT_EQ(Query.IndexDefs.Count(), 2);
    EXPECT_EQ(Query.IndexDefs[1].Name, "HORA");
    EXPECT_EQ(Query.IndexDefs[1].Options, ixDescending); // kept, but the field ordering ascends
    EXPECT_EQ(column(Query, "USUARIO"), (std::vector<AnsiString>{"Jose", "JOAO", "ANA", "maria", "JOAO"}));
}

TEST_F(SortFixture, LongFieldNamesMakeThirtyCharacterIndexNames) {
    // "IDX_" plus 27 characters makes 31, so the index name loses its last character, the 1. The
    // index's Fields entry keeps the whole name.
    const AnsiString name27 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1", name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345";
    auto p = std::make_shared<TDataPacket>();
    p->AddField({name27, ftInteger});
    p->AddField({name31, ftInteger});
    for (int v : {3, 1, 2}) {
        p->Column(0).AppendInt32(v);
        p->Column(1).AppendInt32(-v);
        p->CommitRow();
    }
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacket(p);
    SortClientDataSet(ds, name27, false);
    EXPECT_EQ(ds.IndexName(), "IDX_ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(ds.IndexDefs[0].Fields, name27);
    EXPECT_EQ(column(ds, name27.c_str()), (std::vector<AnsiString>{"1", "2", "3"}));

    // With several keys a name longer than 30 characters still orders by its field.
    SortClientDataSet(ds, name27 + ";" + name31, true);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    // With several keys the definition is named after the field without "IDX_", again cut to 30
    // characters, here dropping the final 5. The ordering itself uses the full field names.
    EXPECT_EQ(ds.IndexDefs[1].Name, name31.substr(0, 30));
    EXPECT_EQ(ds.IndexFieldNames(), name27 + ";" + name31);
}

TEST_F(SortFixture, EachErrorShowsTheBoxAndLeavesAKnownOrdering) {
    const AnsiString prefix = "N\xE3o \xE9 poss\xEDvel ordenar por essa coluna: ";
    const std::vector<AnsiString> loadOrder{"maria", "JOAO", "ANA", "Jose", "JOAO"};
    // Ascending quantities are -2, 0.5, 5, 5 and 12; maria precedes Jose at 5 because she was
    // loaded first.
    const std::vector<AnsiString> byQuantity{"JOAO", "JOAO", "maria", "Jose", "ANA"};
    // A bad number or a column number out of range is reported with the old ordering still in
    // place. A name that matches no field is reported after the old ordering has gone, so the rows
    // fall back to load order. 99999999999 fails because it does not fit a 32-bit integer.
    const struct {
        const char* sortText;
        const char* message;
        bool previousStays; // else the rows are in load order
    } cases[] = {
        {"1,,2", "'' is not a valid integer value", true},
        {"3,", "'' is not a valid integer value", true},
        {"99999999999", "'99999999999' is not a valid integer value", true},
        {"12", "Qry_Consulta: Nenhum campo com o n\xFAmero 12", true},
        {"0", "Qry_Consulta: Nenhum campo com o n\xFAmero 0", true},
        {"NOPE", "Qry_Consulta: Field 'NOPE' not found", false},
        {"1, 2", "Qry_Consulta: Field '2' not found", false}, // " 2" is no number
    };
    for (const auto& c : cases) {
        ClearBoxes();
        // Every case starts from a sort by quantity, which differs from load order, so the two
        // outcomes can be told apart.
        SortLoadedRows(Query, "3");
        ASSERT_EQ(column(Query, "USUARIO"), byQuantity);
        SortLoadedRows(Query, c.sortText);
        ASSERT_EQ(Boxes().size(), 1u) << c.sortText;
        EXPECT_EQ(Boxes()[0], prefix + c.message) << c.sortText;
        EXPECT_EQ(column(Query, "USUARIO"), c.previousStays ? byQuantity : loadOrder) << c.sortText;
        if (!c.previousStays) {
            // The joined text is empty only if neither an index nor a field ordering remains.
            EXPECT_EQ(Query.IndexName() + Query.IndexFieldNames(), "");
        }
        EXPECT_TRUE(Query.Active());
    }
}

TEST_F(SortFixture, TheIndexStaysWhenTheNextResultLoads) {
    SortLoadedRows(Query, "3 Desc");
    // Closing and loading again keeps the chosen index and applies it to the new rows, so the
    // largest quantity, 12, is first without another sort.
    Query.Close();
    Query.LoadPacket(movementRows());
    EXPECT_EQ(Query.IndexName(), "IDX_QUANTIDADE");
    EXPECT_EQ(column(Query, "QUANTIDADE").front(), "12");
    // A closed query cannot move to its first row: the box says so.
    Query.Close();
    SortClientDataSet(Query, "QUANTIDADE", false);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("closed dataset"), std::string::npos);
}
