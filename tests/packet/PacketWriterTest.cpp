// The writers' exact output: the hand-made fixtures reproduced byte for byte, the XML escapes,
// value texts and attribute names, and the values a packet cannot carry.
#include <gtest/gtest.h>

#include "packet/PacketTestSupport.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

// The example of three columns and two rows (2024-01-15 and 2024-02-29, NAME null in row 2).
TDataPacket example() {
    // Columns are filled separately, so each one takes a value or a null before CommitRow closes
    // the row. The dates are stored as day numbers, and 45306 to 45351 is the 45 days from 15
    // January to 29 February.
    TDataPacket p;
    p.AddField({"ID", ftInteger});
    p.AddField({"NAME", ftString, 20});
    p.AddField({"DT", ftDate});
    p.Column(0).AppendInt32(1);
    p.Column(1).AppendText("Apple");
    p.Column(2).AppendInt32(45306);
    p.CommitRow();
    p.Column(0).AppendInt32(2);
    p.Column(1).AppendNull();
    p.Column(2).AppendInt32(45351);
    p.CommitRow();
    return p;
}

TEST(PacketWriter, ReproducesTheHandMadeFixturesByteForByte) {
    const std::string bin = packettest::ReadFixture("example.bin");
    const std::string xml = packettest::ReadFixture("example.xml");
    // ReadFixture gives an empty string when the file cannot be opened, so this stops the test on
    // the size before two unequal byte strings are compared.
    ASSERT_EQ(bin.size(), 99u);
    EXPECT_EQ(EncodeBinaryPacket(example()), bin);
    EXPECT_EQ(EncodeXmlPacket(example()), xml);
}

// Needs both tags in the text. The 9 is the length of the opening tag, so the result starts at the
// first ROW and stops just before the closing tag.
std::string rowOf(const std::string& xml) {
    auto b = xml.find("<ROWDATA>"), e = xml.find("</ROWDATA>");
    return xml.substr(b + 9, e - b - 9);
}

TEST(PacketWriter, XmlValueTexts) {
    TDataPacket p;
    p.AddField({"S", ftString, 40});
    TFieldDesc fixed("N", ftBCD);
    fixed.Precision = 15;
    fixed.Scale = 2;
    p.AddField(fixed);
    p.AddField({"Z", ftBCD});
    p.AddField({"DT", ftDateTime});
    p.AddField({"T", ftTime});
    p.AddField({"B", ftBoolean});
    p.AddField({"R", ftFloat});
    p.AddField({"W", ftWideString, 5});
    p.AddField({"BL", ftBlob});
    // Markup characters, the backslash and control characters come out as references, but \xE7
    // stays a raw byte. The wide field W below writes its non-ASCII characters as numeric
    // references instead.
    p.Column(0).AppendText("<a&b> \"c\" 'd' \\ \r\n\t\x01\xE7");
    // Fixed-point values are held as integers scaled by the field's Scale: with 2 decimals -5 is
    // written -0.05 and 1230 is written 12.30. Field Z leaves Scale unset, so its 12 stays 12.
    p.Column(1).AppendInt64(-5);
    p.Column(2).AppendInt64(12);
    // A date-time at exactly midnight is written as the date alone; the second row's value has a
    // time and so gets the part after the T.
    p.Column(3).AppendFloat64(45306);
    // Milliseconds since midnight: 17 h is 61200000, 8 min 480000 and 45 s 45000. The text ends
    // with three millisecond digits joined to the seconds, hence 45000.
    p.Column(4).AppendInt32(61725000);
    p.Column(5).AppendInt32(1);
    p.Column(6).AppendFloat64(1.5e-7);
    p.Column(7).AppendText("\xE9\x80");
    p.Column(8).AppendText("abcd");
    p.CommitRow();
    p.Column(0).AppendText("");
    p.Column(1).AppendInt64(1230);
    p.Column(2).AppendInt64(-7);
    p.Column(3).AppendFloat64(45306 + 61725123.0 / kMsPerDay);
    p.Column(4).AppendInt32(0);
    p.Column(5).AppendInt32(0);
    p.Column(6).AppendFloat64(-2);
    // A null leaves its attribute out of the row, while the empty text in S is still written as
    // S="". That difference is how the two stay distinct in XML.
    for (int i = 7; i < 9; ++i)
        p.Column(i).AppendNull();
    p.CommitRow();
    const std::string xml = EncodeXmlPacket(p);
    EXPECT_EQ(rowOf(xml),
              "<ROW S=\"&lt;a&amp;b&gt; &quot;c&quot; &apos;d&apos; &#092; &#013;&#010;&#009;&#001;\xE7\" "
              "N=\"-0.05\" Z=\"12\" DT=\"20240115\" T=\"17:08:45000\" B=\"TRUE\" R=\"1.5e-07\" "
              "W=\"&#233;&#8364;\" BL=\"YWJjZA==\"/>"
              "<ROW S=\"\" N=\"12.30\" Z=\"-7\" DT=\"20240115T17:08:45123\" T=\"00:00:00000\" B=\"FALSE\" "
              "R=\"-2\"/>");
    EXPECT_NE(xml.find("<FIELD attrname=\"N\" fieldtype=\"fixed\" WIDTH=\"15\" DECIMALS=\"2\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<FIELD attrname=\"BL\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<FIELD attrname=\"W\" fieldtype=\"string.uni\" WIDTH=\"5\"/>"), std::string::npos);
}

TEST(PacketWriter, NamesThatCannotBeAttributesGetACleanedOne) {
    TDataPacket p;
    // The cleaned form of this name is VALOR_TOTAL, which the next field already has as its real
    // name. The field that needs no cleaning keeps it, and this one gets the suffix although it
    // comes first.
    p.AddField({"VALOR TOTAL", ftInteger});
    p.AddField({"VALOR_TOTAL", ftInteger});
    // No other field shares this name, yet it gets a suffix too: it cannot be used as a row
    // attribute as it stands.
    p.AddField({"RowState", ftInteger});
    p.AddField({"1A", ftInteger});
    p.AddField({"A\"B", ftInteger});
    for (int i = 0; i < 5; ++i)
        p.Column(i).AppendInt32(i);
    p.CommitRow();
    const std::string xml = EncodeXmlPacket(p);
    EXPECT_NE(xml.find("<FIELD attrname=\"VALOR_TOTAL_2\" fieldname=\"VALOR TOTAL\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"VALOR_TOTAL\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"RowState_2\" fieldname=\"RowState\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"_1A\" fieldname=\"1A\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"A_B\" fieldname=\"A&quot;B\" fieldtype=\"i4\"/>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(rowOf(xml),
              "<ROW VALOR_TOTAL_2=\"0\" VALOR_TOTAL=\"1\" RowState_2=\"2\" _1A=\"3\" A_B=\"4\"/>");
    // The reader takes the real name from fieldname where there is one, so cleaning the attribute
    // names loses nothing on the way back.
    auto back = DecodeXmlPacket(xml);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back->Fields[size_t(i)].Name, p.Fields[size_t(i)].Name);
        EXPECT_EQ(back->Column(i).Int32(0), i);
    }
}

TEST(PacketWriter, RefusesWhatAPacketCannotCarry) {
    struct Case {
        const char* name;
        TFieldDesc field;
        void (*fill)(TColumn&);
        const char* message;
    };
    const Case cases[] = {
        {"ADT field", {"X", ftADT}, [](TColumn& c) { c.AppendText(""); }, "ftADT"},
        {"date after 9999",
         {"D", ftDate},
         [](TColumn& c) { c.AppendInt32(2958466); },
         "data fora do intervalo"},
        {"time past midnight", {"T", ftTime}, [](TColumn& c) { c.AppendInt32(kMsPerDay); }, "hora fora"},
        {"infinite date-time",
         {"DT", ftDateTime},
         [](TColumn& c) { c.AppendFloat64(std::numeric_limits<double>::infinity()); },
         "data e hora"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TDataPacket p;
        // AddField returns the new column, so the case's function can append its single bad value
        // directly. The append accepts it; the error is expected only from the encoders below.
        k.fill(p.AddField(k.field));
        p.CommitRow();
        for (int form = 0; form < 2; ++form) {
            try {
                form == 0 ? EncodeXmlPacket(p) : EncodeBinaryPacket(p);
                ADD_FAILURE() << "no error, form " << form;
            } catch (const EDatabaseError& e) {
                EXPECT_NE(e.Message().find(k.message), std::string::npos) << e.Message();
            }
        }
    }
    // Binary only: a small integer that does not fit its two bytes, a fixed-size value too long.
    TDataPacket small;
    // The column holds 32-bit integers, so 40000 is stored without complaint; it is above 32767,
    // the most two signed bytes hold.
    small.AddField({"I2", ftSmallint}).AppendInt32(40000);
    small.CommitRow();
    EXPECT_THROW(EncodeBinaryPacket(small), EDatabaseError);
    TDataPacket bytes;
    bytes.AddField({"B", ftBytes, 2}).AppendText("abc");
    bytes.CommitRow();
    EXPECT_THROW(EncodeBinaryPacket(bytes), EDatabaseError);
}

TEST(PacketWriter, BinaryTextPrefixFollowsTheWidth) {
    // WIDTH below 255: one length byte; from 255 on: two.
    for (int32_t width : {254, 255}) {
        TDataPacket p;
        p.AddField({"S", ftString, width}).AppendText("ab");
        p.CommitRow();
        const std::string bin = EncodeBinaryPacket(p);
        // The first field starts at byte 24, after the fixed header: one byte of name length, one
        // for "S", then the type in bytes 26 to 29, lowest first. The casts to uint8_t keep a byte
        // of 0x80 or more from being sign-extended.
        const uint32_t type = static_cast<uint8_t>(bin[26]) | static_cast<uint8_t>(bin[27]) << 8 |
                              static_cast<uint8_t>(bin[28]) << 16 | static_cast<uint8_t>(bin[29]) << 24;
        EXPECT_EQ(type, width < 255 ? 0x00490001u : 0x00490002u) << width;
        EXPECT_EQ(DecodeBinaryPacket(bin)->Column(0).Text(0), "ab");
    }
}

} // namespace

TEST(PacketWriter, XmlRowsWrittenOnSeveralThreadsGiveTheSameBytesAndTheSameError) {
    TDataPacket p;
    p.AddField({"ID", ftInteger});
    p.AddField({"T", ftTime});
    p.AddField({"S", ftString, 20});
    const uint32_t rows = 120000;
    for (uint32_t r = 0; r < rows; ++r) {
        p.Column(0).AppendInt32(static_cast<int32_t>(r));
        // The remainder keeps the time at 86399000 ms or less, below the midnight limit that the
        // writer rejects.
        p.Column(1).AppendInt32(static_cast<int32_t>(r % 86400) * 1000);
        // Nulls and growing numbers make the rows differ in length, and the text has characters to
        // escape, so a row put in the wrong place would change the output.
        if (r % 7 == 0)
            p.Column(2).AppendNull();
        else
            p.Column(2).AppendText("v<" + std::to_string(r) + "&");
        p.CommitRow();
    }
    const std::string one = EncodeXmlPacket(p);
    EXPECT_EQ(EncodeXmlPacket(p, 4), one);
    EXPECT_EQ(EncodeXmlPacket(p, 64), one);

    TDataPacket bad;
    bad.AddField({"T", ftTime});
    for (uint32_t r = 0; r < rows; ++r) {
        // With two bad rows, threads may meet the later one first. The error must still be the one
        // a single thread reports, for the earlier row.
        bad.Column(0).AppendInt32(r == 70000 || r == 110000 ? kMsPerDay : 0); // two times out of range
        bad.CommitRow();
    }
    auto message = [&](unsigned threads) {
        try {
            EncodeXmlPacket(bad, threads);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        // Both returns of the lambda must have the same type for it to be deduced, so the text is
        // wrapped to match Message().
        return AnsiString("no error");
    };
    EXPECT_EQ(message(4), message(1));
    // Messages count rows from 1, so index 70000 is named as 70001.
    EXPECT_NE(message(1).find("70001"), AnsiString::npos) << "the first bad row is named";
}
