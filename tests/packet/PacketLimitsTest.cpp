// The bounds on what a packet read from outside may cost: values (fields x rows) and estimated
// bytes. Each fails with its own message as soon as the rows pass it, in both forms.
#include <gtest/gtest.h>

#include <string>

#include "packet/PacketTestSupport.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

using packettest::LoadError;

// fields text fields and rows rows, every value NULL, or every value text of that many bytes.
TDataPacket Wide(int fields, uint32_t rows, size_t textBytes = 0) {
    TDataPacket p;
    for (int i = 0; i < fields; ++i)
        p.AddField({"F" + std::to_string(i), ftString, 20});
    const std::string text(textBytes, 't');
    for (uint32_t r = 0; r < rows; ++r) {
        for (int i = 0; i < fields; ++i)
            textBytes ? p.Column(i).AppendText(text) : p.Column(i).AppendNull();
        p.CommitRow();
    }
    return p;
}

} // namespace

TEST(PacketLimits, RowsPastEitherBoundFailWithTheirOwnMessage) {
    const TDataPacket nulls = Wide(2000, 3000);
    const TDataPacket texts = Wide(1, 3000, 1000);
    const struct {
        const char* what;
        const TDataPacket& packet;
        TPacketLimits limits;
        std::string message; // its start
    } cases[] = {
        {"2000 fields, values",
         nulls,
         {2000u * 1000u, UINT64_MAX},
         "O pacote de dados passa do limite de 2000000 valores (2000 campos em mais de 1000 registros)"},
        {"2000 fields, bytes",
         nulls,
         {UINT64_MAX, 1u << 20},
         "O pacote de dados passa do limite de 1048576 bytes na mem\xF3ria (2000 campos em mais de 127 "
         "registros)"},
        {"text of one field, bytes",
         texts,
         {UINT64_MAX, 1u << 20},
         "O pacote de dados passa do limite de 1048576 bytes na mem\xF3ria (1 campo em mais de 1043 "
         "registros)"},
        {"within both bounds", nulls, TPacketLimits::ForReplies(), "(no error)"},
    };
    for (const auto& c : cases) {
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (binary ? ", binary" : ", XML"));
            const std::string bytes = binary ? EncodeBinaryPacket(c.packet) : EncodeXmlPacket(c.packet);
            EXPECT_EQ(LoadError(bytes, c.limits), c.message);
        }
    }
}
