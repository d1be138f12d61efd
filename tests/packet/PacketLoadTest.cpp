// Loading encoded packets into a client dataset: it closes, drops the rows it kept, takes the
// packet and opens on its first row; a packet that cannot be read leaves it closed.
#include <gtest/gtest.h>

#include "packet/PacketTestSupport.h"
#include "platform/core/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

TEST(PacketLoad, EitherFormOpensOnTheFirstRow) {
    for (const char* fixture : {"example.bin", "example.xml"}) {
        SCOPED_TRACE(fixture);
        TClientDataSet ds("Qry_Consulta");
        ds.LoadPacketBytes(packettest::ReadFixture(fixture), DecodeDataPacket);
        ASSERT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_EQ(ds.RecNo(), 1);
        EXPECT_EQ(ds.FieldByName("name").AsString(), "Apple");
        EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
        ds.Next();
        EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
        EXPECT_EQ(ds.FieldByName("DT").AsDateTime(), 45351.0);
    }
}

TEST(PacketLoad, AnUnreadablePacketDropsTheKeptRowsAndFailsAgainOnOpen) {
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacketBytes(packettest::ReadFixture("example.bin"), DecodeDataPacket);
    ASSERT_EQ(ds.RecordCount(), 2);
    std::string cut = packettest::ReadFixture("example.bin").substr(0, 90);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                ds.LoadPacketBytes(cut, DecodeDataPacket);
            else
                ds.Open();
            ADD_FAILURE() << "no load error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message().rfind("Pacote de dados inv\xE1lido: fim inesperado dos dados", 0), 0u)
                << e.Message();
        }
        EXPECT_FALSE(ds.Active());
    }
    // A good packet afterwards loads as usual.
    ds.LoadPacketBytes(packettest::ReadFixture("example.xml"), DecodeDataPacket);
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 2);
}

} // namespace
