/*
 * Checks the in-memory dataset and the column-stored packet that holds its rows. The dataset tests
 * build a packet row by row, hand it to LoadPacket, which opens the dataset on its first row, and
 * read fields at the cursor. Being open and having data are separate states: closing keeps the
 * rows, and a failed load leaves data that cannot be opened. The last test looks at the packet
 * alone, at its memory use and its check for complete rows.
 */
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

// Row i has the date 45306 + i, where 45306 is 15 January 2024, the quantity 10 * i and the text
// "proc i"; row 1 has a null quantity instead. Each column gets exactly one value or null before
// CommitRow, which throws when a column is short.
std::shared_ptr<TDataPacket> movements(int rows) {
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"DATA", ftDate});
    p->AddField({"QUANTIDADE", ftInteger});
    p->AddField({"PROCESSO", ftString, 500});
    for (int i = 0; i < rows; ++i) {
        p->Column(0).AppendInt32(45306 + i);
        if (i == 1)
            p->Column(1).AppendNull();
        else
            p->Column(1).AppendInt32(i * 10);
        p->Column(2).AppendText("proc " + std::to_string(i));
        p->CommitRow();
    }
    return p;
}

// Fails on every input, so a load that succeeds with it shows that no decoding was tried.
std::shared_ptr<const TDataPacket> decodeNothing(const std::string& bytes) {
    throw EDatabaseError("bad packet: " + bytes);
}

} // namespace

TEST(ClientDataSet, LoadsAPacketAndNavigatesIt) {
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacket(movements(3));
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("quantidade").AsInteger(), 0);
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("QUANTIDADE").IsNull());
    EXPECT_EQ(ds.FieldByName("QUANTIDADE").DisplayText(), "");
    // Last already sets Eof, and a further Next stays on record 3 instead of moving past it.
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("PROCESSO").AsString(), "proc 2");
    EXPECT_EQ(ds.FieldByName("DATA").FieldNo(), 1);
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 3);
    try {
        ds.FieldByName("NOPE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Qry_Consulta: Field 'NOPE' not found");
    }
}

// Close keeps the packet, so Open works again without a load. DropData discards it, and Open then
// fails as it does on a dataset that never had rows.
TEST(ClientDataSet, ClosedDatasetKeepsItsRowsAndFailsWithoutAny) {
    TClientDataSet named("Qry_Geral"), unnamed;
    try {
        named.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Qry_Geral: Provedor de dados ou base de dados perdidos");
    }
    try {
        unnamed.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Provedor de dados ou base de dados perdidos");
    }
    named.LoadPacket(movements(2));
    named.Close();
    EXPECT_THROW(named.RecordCount(), EDatabaseError);
    named.Open();
    EXPECT_EQ(named.RecordCount(), 2);
    named.DropData();
    EXPECT_THROW(named.Open(), EDatabaseError);
}

// A failed decode closes the dataset but keeps the bytes, so HasData is true and Open throws
// again; the row loaded before does not come back.
TEST(ClientDataSet, UndecodableBytesStayAndRepeatTheLoadError) {
    TClientDataSet ds("Q");
    ds.LoadPacket(movements(1));
    EXPECT_THROW(ds.LoadPacketBytes("junk", decodeNothing), EDatabaseError);
    EXPECT_FALSE(ds.Active());
    EXPECT_TRUE(ds.HasData());
    EXPECT_THROW(ds.Open(), EDatabaseError);
    ds.LoadPacketBytes("", decodeNothing); // an empty reply leaves no rows and no error
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(ds.HasData());
}

TEST(ClientDataSet, DisplayTextUsesTheRegionalForms) {
    // FormatSettings() is shared state, so the test puts it back. A failed EXPECT does not leave
    // the function, which lets it still reach the restoring line.
    TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    FormatSettings().DateSeparator = '/';
    TClientDataSet ds;
    ds.LoadPacket(movements(1));
    EXPECT_EQ(ds.FieldByName("DATA").DisplayText(), "15/01/2024");
    EXPECT_EQ(ds.FieldByName("DATA").AsDateTime(), 45306.0);
    FormatSettings() = saved;
}

TEST(ClientDataSet, PaintPositionIsTheRecordNumberWhilePainting) {
    TClientDataSet ds;
    ds.LoadPacket(movements(3));
    int events = 0;
    int id = ds.Subscribe([&](TDataEvent e) { events += e == TDataEvent::Scrolled; });
    // The paint position counts from 0 and RecNo from 1, so 2 reads as record 3. The cursor itself
    // does not move: clearing the position gives record 1 again. Neither call sends Scrolled; the
    // single event comes from Last, and First runs after Unsubscribe.
    ds.SetPaintPosition(2);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName("PROCESSO").AsString(), "proc 2");
    ds.SetPaintPosition(std::nullopt);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Last();
    ds.Unsubscribe(id);
    ds.First();
    EXPECT_EQ(events, 1);
}

TEST(DataPacket, TextCostsOnlyWhatItHolds) {
    // A thousand rows in 500-byte slots would take 500,000 bytes; the limit checked here is
    // 40,000.
    auto p = movements(1000);
    // 3 columns, ~10 text bytes a row: far below a fixed 500-byte slot per row.
    EXPECT_LT(p->MemoryBytes(), 1000u * 40);
    TDataPacket bad;
    bad.AddField({"A", ftInteger});
    bad.AddField({"B", ftInteger});
    // B gets neither a value nor a null for this row, so CommitRow must refuse it; otherwise the
    // columns would differ in length.
    bad.Column(0).AppendInt32(1);
    EXPECT_THROW(bad.CommitRow(), EDatabaseError);
}
