#include <gtest/gtest.h>

#include <string>

#include "platform/packet/PacketForm.h"

using packet::PacketFormOf;
using packet::TPacketForm;

// The form of whole packets, and of their beginnings while more may follow: a beginning is
// either not yet told or told as the whole is, so the stream and the one-piece reader never
// choose differently.
TEST(PacketForm, EveryBeginningIsUnknownOrTheFormOfTheWhole) {
    const struct {
        const char* Name;
        std::string Bytes;
        TPacketForm Whole;
    } cases[] = {
        {"binary", std::string("\x96\x19\xE0\xBD\x01\x00", 6), TPacketForm::Binary},
        {"XML", "<?xml version=\"1.0\"?><DATAPACKET/>", TPacketForm::Xml},
        {"XML after a UTF-8 mark and white space", "\xEF\xBB\xBF \r\n\t<DATAPACKET/>", TPacketForm::Xml},
        {"UTF-16, which the XML reader refuses", std::string("\xFF\xFE<\0", 4), TPacketForm::Xml},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0<", 4), TPacketForm::Xml},
        {"a plain-text page", "Erro interno do servidor", TPacketForm::Neither},
        {"white space only", "  \r\n", TPacketForm::Neither},
        {"empty", "", TPacketForm::Neither},
        {"the magic cut short", "\x96\x19\xE0", TPacketForm::Neither},
        {"a UTF-8 mark alone", "\xEF\xBB\xBF", TPacketForm::Neither},
        {"one '<'", "<", TPacketForm::Xml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PacketFormOf(c.Bytes, true), c.Whole);
        for (size_t cut = 0; cut <= c.Bytes.size(); ++cut) {
            const TPacketForm early = PacketFormOf(std::string_view(c.Bytes).substr(0, cut), false);
            if (early != TPacketForm::Unknown) {
                EXPECT_EQ(early, c.Whole) << "after " << cut << " bytes";
            }
        }
    }
    EXPECT_EQ(PacketFormOf("\x96\x19", false), TPacketForm::Unknown);
    EXPECT_EQ(PacketFormOf("  ", false), TPacketForm::Unknown);
    EXPECT_EQ(PacketFormOf("  x", false), TPacketForm::Neither);
}
