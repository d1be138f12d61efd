// The binary reader: the hand-made example, the field and parameter forms other writers use,
// and packets that are cut, lie about their sizes or hold values out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "packet/PacketTestSupport.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketFieldTypes.h"

using packet::TypeWord;
using packettest::Le;
using packettest::TBinaryBuilder;

namespace {

// With this flag the size given to TypeWord is that of the length prefix, not of the value:
// TypeWord(9, 1, kVar) is followed by one length byte and then the text.
constexpr uint32_t kVar = packet::kVarying;

// The check of a text field's case: the size the field declares and the first row's text.
std::function<void(const TFieldDesc&, const TColumn&)> sizeAndText(int size, std::string text) {
    // Both values are captured by copy, because the returned function runs after this call has
    // ended.
    return [size, text](const TFieldDesc& d, const TColumn& c) {
        EXPECT_EQ(d.Size, size);
        EXPECT_EQ(c.Text(0), text);
    };
}

// Works on its own copy, so the fixture stays intact and calls can be nested to change several
// bytes. The position must lie inside the string.
std::string withByte(std::string s, size_t at, unsigned char v) {
    s[at] = static_cast<char>(v);
    return s;
}

// 18 bytes of an exact decimal: precision, sign and decimals, then the digit nibbles.
std::string bcd(int precision, int places, bool negative, const std::string& digits) {
    // Example: bcd(3, 1, false, "125") gives 03 01 12 50 and fourteen zero bytes, that is 12.5.
    // The 16 bytes after the first two hold at most 32 digits; the caller must not pass more.
    // Precision is written as given and not checked against the digits, which lets a case announce
    // 33 digits and pass one.
    std::string b(18, '\0');
    b[0] = static_cast<char>(precision);
    // The top bit is the sign and the low bits count the decimals: two decimals and negative give
    // 0x82.
    b[1] = static_cast<char>((negative ? 0x80 : 0) | places);
    for (size_t i = 0; i < digits.size(); ++i) {
        // 'F' stands for nibble 15, which is no decimal digit; "1F2" becomes 1F 20 and must be
        // refused.
        const int d = digits[i] == 'F' ? 15 : digits[i] - '0';
        // An even index fills the high half of a byte and an odd one the low half, so the digits
        // read from left to right in a hex dump.
        b[2 + i / 2] = static_cast<char>(b[2 + i / 2] | (i % 2 == 0 ? d << 4 : d));
    }
    return b;
}

TEST(BinaryPacketReader, ReadsTheFixture) {
    const std::string bin = packettest::ReadFixture("example.bin");
    auto p = DecodeDataPacket(bin);
    ASSERT_EQ(p->FieldCount(), 3);
    EXPECT_EQ(p->Fields[0].Name, "ID");
    EXPECT_EQ(p->Fields[0].DataType, ftInteger);
    EXPECT_EQ(p->Fields[1].DataType, ftString);
    EXPECT_EQ(p->Fields[1].Size, 20);
    EXPECT_EQ(p->Fields[2].DataType, ftDate);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Column(0).Int32(0), 1);
    EXPECT_EQ(p->Column(1).Text(0), "Apple");
    // The packet counts days from 1 January of year 1, the column from 30 December 1899. The two
    // differ by 693594: 738900 - 693594 = 45306, which is 15 January 2024.
    EXPECT_EQ(p->Column(2).Int32(0), 45306); // day number 738900
    EXPECT_EQ(p->Column(0).Int32(1), 2);
    EXPECT_TRUE(p->Column(1).IsNull(1));
    // 45 days after the first row: 29 February 2024, a leap day.
    EXPECT_EQ(p->Column(2).Int32(1), 45351);
}

TEST(BinaryPacketReader, EveryCutAndEveryByteChangeIsHandled) {
    const std::string bin = packettest::ReadFixture("example.bin");
    // Covers each proper prefix, from the empty string to the packet without its last byte. The
    // last one shows that the end of the final row is checked as well.
    for (size_t n = 0; n < bin.size(); ++n)
        EXPECT_THROW(DecodeDataPacket(bin.substr(0, n)), EDatabaseError) << n;
    // A changed byte either still makes a packet or is a load error; nothing else, no over-read.
    for (size_t at = 0; at < bin.size(); ++at)
        for (unsigned v : {0x00u, 0x01u, 0x7Fu, 0x80u, 0xFFu, static_cast<unsigned char>(bin[at]) ^ 0x04u}) {
            // Only EDatabaseError is caught. An exception of another type leaves the loop and
            // fails the test.
            try {
                auto p = DecodeDataPacket(withByte(bin, at, static_cast<unsigned char>(v)));
                // The bytes hold two rows, so a changed count may lower the number but must not
                // make the reader invent a third.
                EXPECT_LE(p->RowCount(), 2u);
            } catch (const EDatabaseError&) {
            }
        }
}

TEST(BinaryPacketReader, RefusesPacketsThatLie) {
    const std::string bin = packettest::ReadFixture("example.bin");
    // Builds a packet of one field F and one row. The zero byte holds the row's status bits and
    // says that the value is present, so the reader has to decode it and the fault in type or
    // value comes to light.
    auto one = [](uint32_t type, const std::string& value, std::initializer_list<std::string> params = {}) {
        return TBinaryBuilder().Field("F", type, params).Row(std::string(1, '\0'), value).Build();
    };
    // The message is a fragment to look for, not the whole text; the loop below checks the parts
    // that the messages share.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Places in the header that the cases change: version at 4, header size at 8, row count at 14,
    // data offset at 22. The header has 24 bytes, so byte 24 is the length of the first field's
    // name. In the first row, byte 79 is the length of "Apple", its text fills 80 to 84 and the
    // date starts at 85. Day 738900 is 0x0B4654, stored as 54 46 0B 00, so clearing three bytes
    // makes it 0.
    const Case cases[] = {
        {"short header", bin.substr(0, 10), "cabe\xE7\xE1lho bin\xE1rio incompleto"},
        {"version 3", withByte(bin, 4, 3), "vers\xE3o 3"},
        {"header size too small", withByte(bin, 8, 8), "tamanho de cabe\xE7\xE1lho"},
        {"one row more than there is", withByte(bin, 14, 3),
         "in\xED"
         "cio do registro 3"},
        {"a row count past any buffer", bin.substr(0, 14) + Le(0xFFFFFFFF, 4) + bin.substr(18), "anuncia"},
        {"a byte after the last row", bin + "X", "1 byte a mais"},
        {"field name past the end", withByte(bin, 24, 0xFF), "descri\xE7\xE3o do campo 1"},
        {"text length past the end", withByte(bin, 79, 0xFF), "o tamanho 255 passa do fim"},
        {"data offset inside the metadata", withByte(bin, 22, 10), "deslocamento dos registros (10)"},
        {"data offset past the end", withByte(bin, 22, 200), "deslocamento dos registros (200)"},
        {"day number 0", withByte(withByte(withByte(bin, 85, 0), 86, 0), 87, 0), "data fora do intervalo"},
        {"composite field", one(TypeWord(1, 4, packet::kComposite), Le(1, 4)), "composto"},
        {"array field", one(TypeWord(1, 4, packet::kArray), Le(1, 4)), "composto"},
        {"varying integer", one(TypeWord(1, 4, kVar), Le(1, 4)), "inv\xE1lido no campo F"},
        {"integer of 3 bytes", one(TypeWord(1, 3), Le(1, 3)), "tamanho 3"},
        {"text prefix of 3 bytes", one(TypeWord(packet::tcText, 3, kVar), Le(1, 3) + "a"), "tamanho 3"},
        {"parameter past the end",
         TBinaryBuilder()
             .Field("F", TypeWord(1, 4), {TBinaryBuilder::Param("P", TypeWord(9, 1, kVar), "\x40")})
             .Build(),
         "o tamanho 64 do par\xE2metro P"},
        {"parameter array past the end",
         TBinaryBuilder()
             .Field("F", TypeWord(1, 4),
                    {TBinaryBuilder::Param("P", TypeWord(1, 4, packet::kArray), Le(1u << 30, 4))})
             .Build(),
         "a matriz de 1073741824 elementos"},
        {"WIDTH that is text",
         one(TypeWord(packet::tcText, 1, kVar),
             "\x01"
             "a",
             {TBinaryBuilder::Param("WIDTH", TypeWord(9, 2), "20")}),
         "par\xE2metro WIDTH inv\xE1lido"},
        {"BCD digit above 9", one(TypeWord(5, 18), bcd(3, 0, false, "1F2")), "BCD malformado"},
        {"BCD of 33 digits", one(TypeWord(5, 18), bcd(33, 0, false, "1")), "BCD malformado"},
        {"BCD with more decimals than DECIMALS",
         one(TypeWord(5, 18), bcd(4, 3, false, "1234"),
             {TBinaryBuilder::Param("DECIMALS", TypeWord(2, 2), Le(2, 2))}),
         "mais de 2 casas decimais"},
        {"BCD past 64 bits", one(TypeWord(5, 18), bcd(20, 0, false, "99999999999999999999")),
         "fora do intervalo"},
        {"time of 24 hours", one(TypeWord(7, 4), Le(86400000, 4)), "hora fora do intervalo"},
        {"negative time", one(TypeWord(7, 4), Le(0xFFFFFFFF, 4)), "hora fora do intervalo"},
        {"date-time NaN", one(TypeWord(8, 8), packettest::Le64f(std::nan(""))), "data e hora fora"},
        {"date-time before year 1", one(TypeWord(8, 8), packettest::Le64f(1000.0)), "data e hora fora"},
        {"timestamp month 13",
         one(TypeWord(17, 16),
             Le(2024, 2) + Le(13, 2) + Le(1, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4)),
         "carimbo"},
        {"UTF-16 of odd length",
         one(TypeWord(10, 1, kVar), "\x03"
                                    "abc"),
         "\xED"
         "mpar"},
        {"unsigned past 63 bits", one(TypeWord(2, 8), Le(0xFFFFFFFFFFFFFFFFull, 8)), "fora do intervalo"},
    };
    // Some values sit right at a limit. 86400000 ms is the first time past the day. 1000 ms as a
    // date-time falls on day 0, one day too early. An array of 1073741824 elements of 4 bytes
    // takes 2^32 bytes, which is 0 in 32-bit arithmetic, so a size computed that way would seem to
    // fit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = packettest::LoadError(c.bytes);
        EXPECT_EQ(message.rfind("Pacote de dados inv\xE1lido: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // The message must also say where in the packet the reader stopped.
        EXPECT_NE(message.find("(byte "), std::string::npos) << message;
    }
    // 0x97 spoils the first byte of the signature, so the packet is recognised as neither format.
    EXPECT_NE(packettest::LoadError(withByte(bin, 0, 0x97)).find("nem XML nem bin\xE1rio"),
              std::string::npos);
    // The same bytes given straight to the binary reader skip the choice of format, so it is the
    // reader's own signature check that must answer.
    try {
        DecodeBinaryPacket(withByte(bin, 0, 0x97));
        // Reached only if nothing was thrown. It records a failure, since otherwise the test would
        // pass without having checked a message.
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("assinatura"), std::string::npos);
    }
}

TEST(BinaryPacketReader, FieldFormsOfOtherWriters) {
    // The loop below puts type, params and value into a packet with a single column, then compares
    // the field type with expected and hands the decoded column to check.
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<std::string> params;
        std::string value;
        TFieldType expected;
        std::function<void(const TFieldDesc&, const TColumn&)> check;
    };
    // The length is given because a plain literal would end at the NUL, and that NUL, counted in
    // the size 5, is what the memo case is about.
    const std::string subText = TBinaryBuilder::Param("SUBTYPE", TypeWord(9, 5), std::string("Text\0", 5));
    // Worked values: byte 0xFE is -2 signed and 254 unsigned. 0xFFFFFFFF unsigned does not fit 32
    // signed bits, hence ftLargeint. Boolean 5 is read as 1. The UTF-16 length 4 counts bytes, not
    // characters: AC 20 is the euro sign, 0x80 in Windows-1252, while 44 04 is a Cyrillic letter
    // without a place there and becomes '?'. FMTBcd 00012 with two decimals is 0.12, kept as the
    // scaled integer 12.
    const Case cases[] = {
        {"int8", TypeWord(1, 1), {}, "\xFE", ftSmallint, [](auto&, auto& c) { EXPECT_EQ(c.Int32(0), -2); }},
        {"uint8", TypeWord(2, 1), {}, "\xFE", ftWord, [](auto&, auto& c) { EXPECT_EQ(c.Int32(0), 254); }},
        {"uint32",
         TypeWord(2, 4),
         {},
         Le(0xFFFFFFFF, 4),
         ftLargeint,
         [](auto&, auto& c) { EXPECT_EQ(c.Int64(0), 4294967295LL); }},
        {"boolean of 1 byte",
         TypeWord(3, 1),
         {},
         "\x05",
         ftBoolean,
         [](auto&, auto& c) { EXPECT_EQ(c.Int32(0), 1); }},
        {"single float",
         TypeWord(4, 4),
         {},
         Le(0x3FC00000, 4),
         ftFloat,
         [](auto&, auto& c) { EXPECT_EQ(c.Float64(0), 1.5); }},
        {"money",
         TypeWord(4, 8),
         {TBinaryBuilder::Param("SUBTYPE", TypeWord(9, 6), std::string("Money\0", 6))},
         packettest::Le64f(2.5),
         ftCurrency,
         [](auto&, auto& c) { EXPECT_EQ(c.Float64(0), 2.5); }},
        {"autoinc",
         TypeWord(1, 4),
         {TBinaryBuilder::Param("SUBTYPE", TypeWord(9, 1, kVar),
                                "\x07"
                                "Autoinc")},
         Le(9, 4),
         ftAutoInc,
         [](auto&, auto& c) { EXPECT_EQ(c.Int32(0), 9); }},
        {"WIDTH as a 4-byte signed integer",
         TypeWord(9, 2, kVar),
         {TBinaryBuilder::Param("WIDTH", TypeWord(1, 4), Le(300, 4))},
         Le(3, 2) + "abc",
         ftString,
         sizeAndText(300, "abc")},
        {"memo, SUBTYPE ending in NUL",
         TypeWord(11, 4, kVar),
         {subText},
         Le(2, 4) + "\r\n",
         ftMemo,
         [](auto&, auto& c) { EXPECT_EQ(c.Text(0), "\r\n"); }},
        {"blob without SUBTYPE",
         TypeWord(11, 4, kVar),
         {},
         Le(1, 4) + std::string(1, '\0'),
         ftBlob,
         [](auto&, auto& c) { EXPECT_EQ(c.Text(0), std::string(1, '\0')); }},
        {"fixed bytes",
         TypeWord(11, 3),
         {},
         std::string("a\0b", 3),
         ftBytes,
         sizeAndText(3, std::string("a\0b", 3))},
        {"fixed text up to its NUL",
         TypeWord(9, 5),
         {},
         std::string("ab\0\0\0", 5),
         ftString,
         sizeAndText(5, "ab")},
        {"UTF-16 text",
         TypeWord(10, 1, kVar),
         {},
         std::string("\x04\xAC\x20\x44\x04", 5),
         ftWideString,
         [](auto&, auto& c) { EXPECT_EQ(c.Text(0), "\x80?"); }},
        {"BCD without DECIMALS, zeros beyond the scale",
         TypeWord(5, 34),
         {},
         bcd(4, 2, true, "1200"),
         ftBCD,
         [](auto& d, auto& c) {
             // Without DECIMALS the scale is 0. The value is -12.00, and its two decimals can be
             // dropped because they are zeros.
             EXPECT_EQ(d.Scale, 0);
             EXPECT_EQ(c.Int64(0), -12);
         }},
        {"BCD with fewer decimals than DECIMALS",
         TypeWord(5, 18),
         {TBinaryBuilder::Param("WIDTH", TypeWord(2, 2), Le(15, 2)),
          TBinaryBuilder::Param("DECIMALS", TypeWord(2, 2), Le(4, 2))},
         bcd(3, 1, false, "125"),
         ftBCD,
         [](auto& d, auto& c) {
             // For a decimal field the WIDTH parameter gives the precision, whatever the value's
             // own first byte says (3 here).
             EXPECT_EQ(d.Precision, 15);
             EXPECT_EQ(d.Scale, 4);
             // The value comes with one decimal and the field has four, so 125 is multiplied by
             // 1000.
             EXPECT_EQ(c.Int64(0), 125000); // 12.5000
         }},
        {"FMTBcd",
         TypeWord(18, 18),
         {TBinaryBuilder::Param("DECIMALS", TypeWord(2, 2), Le(2, 2))},
         bcd(5, 2, false, "00012"),
         ftFMTBcd,
         [](auto&, auto& c) { EXPECT_EQ(c.Int64(0), 12); }},
        {"date-time",
         TypeWord(8, 8),
         {},
         packettest::Le64f((738900.0 + 0.75) * 86400000),
         ftDateTime,
         [](auto&, auto& c) { EXPECT_EQ(c.Float64(0), 45306.75); }},
        {"SQL timestamp",
         TypeWord(17, 16),
         {},
         Le(2024, 2) + Le(1, 2) + Le(15, 2) + Le(18, 2) + Le(0, 2) + Le(0, 2) + Le(0, 4),
         ftTimeStamp,
         [](auto&, auto& c) { EXPECT_EQ(c.Float64(0), 45306.75); }},
        {"an unknown fixed type is kept as bytes",
         TypeWord(20, 3),
         {},
         "xyz",
         ftBytes,
         [](auto&, auto& c) { EXPECT_EQ(c.Text(0), "xyz"); }},
        {"an unknown varying type is kept as bytes",
         TypeWord(21, 1, kVar),
         {},
         "\x02"
         "xy",
         ftVarBytes,
         [](auto&, auto& c) { EXPECT_EQ(c.Text(0), "xy"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TBinaryBuilder b;
        // The parameter list is left empty here and filled in below; the two attributes are there
        // to show that they survive decoding.
        b.Field("F", k.type, {}, faHidden | faReadOnly);
        // Params go right after the column's parameter count.
        std::string params;
        for (const auto& p : k.params)
            params += p;
        // Field ended the column with a two-byte count of 0. These two bytes are replaced by the
        // real count and the parameters, which works only while F is the last column written.
        b.Columns.replace(b.Columns.size() - 2, 2, Le(k.params.size(), 2) + params);
        b.Row(std::string(1, '\0'), k.value);
        // Bit 0 marks the value as null, and a null takes no bytes in the row. A reader that
        // expected some would run past the end of the packet.
        b.Row(std::string(1, '\x01'), "");
        auto p = DecodeBinaryPacket(b.Build());
        ASSERT_EQ(p->FieldCount(), 1);
        // Compared by name, so that a failure prints readable types instead of numbers.
        EXPECT_EQ(FieldTypeName(p->Fields[0].DataType), FieldTypeName(k.expected));
        EXPECT_EQ(p->Fields[0].Attributes, faHidden | faReadOnly);
        ASSERT_EQ(p->RowCount(), 2u);
        // Stops here if the value is missing, since check reads row 0.
        ASSERT_FALSE(p->Column(0).IsNull(0));
        k.check(p->Fields[0], p->Column(0));
        EXPECT_TRUE(p->Column(0).IsNull(1));
    }
}

TEST(BinaryPacketReader, HeaderAndRowForms) {
    // A longer header, packet parameters (a change log is dropped), no valid data offset, and an
    // "unchanged" mark read as a value that is not there.
    std::string columns = Le(1, 1) + "A" + Le(TypeWord(1, 4), 4) + Le(0, 2) + Le(0, 2) + Le(1, 1) + "B" +
                          Le(TypeWord(1, 4), 4) + Le(0, 2) + Le(0, 2);
    // The count is followed by two parameters. CHANGE_LOG is an array: first its number of
    // elements, 1, then the element 7. The reader must step over these bytes even though it drops
    // the parameter, or the rows would start in the wrong place.
    std::string params =
        Le(2, 2) + TBinaryBuilder::Param("LCID", TypeWord(1, 4), Le(1046, 4)) +
        TBinaryBuilder::Param("CHANGE_LOG", TypeWord(1, 4, packet::kArray), Le(1, 4) + Le(7, 4));
    // Each row has a leading byte, then the status bits, two for each column with column 0 lowest.
    // 0x08 sets the upper bit of column 1, so the first row carries only the 5; the second carries
    // 6 and 7. Explicit lengths keep the zero bytes in the strings.
    std::string rows =
        std::string("\x04\x08", 2) + Le(5, 4) + std::string("\x00\x00", 2) + Le(6, 4) + Le(7, 4);
    // The header gives its size as 28: the usual 24 bytes and "pad!", which must be skipped to
    // reach the columns. 0xFFFF is no usable data offset, so the start of the rows has to follow
    // from reading columns and parameters.
    std::string bytes = std::string("\x96\x19\xE0\xBD", 4) + Le(1, 2) + Le(0, 2) + Le(28, 4) + Le(2, 2) +
                        Le(2, 4) + Le(1, 4) + Le(0xFFFF, 2) + "pad!" + columns + params + rows;
    auto p = DecodeDataPacket(bytes);
    ASSERT_EQ(p->FieldCount(), 2);
    // LCID alone is left of the two parameters.
    ASSERT_EQ(p->Params.size(), 1u);
    EXPECT_EQ(p->Params[0].Name, "LCID");
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Column(0).Int32(0), 5);
    EXPECT_TRUE(p->Column(1).IsNull(0)); // bit 3: column 1 unchanged
    EXPECT_EQ(p->Column(0).Int32(1), 6);
    // Right only if the first row took no bytes for column 1; otherwise both values of this row
    // would be shifted.
    EXPECT_EQ(p->Column(1).Int32(1), 7);
}

} // namespace
