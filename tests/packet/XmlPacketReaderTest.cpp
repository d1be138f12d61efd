// The XML reader: the forms other writers may use (white space, encodings, case, references,
// comments, parameters), every fieldtype of the table, and the packets it must refuse.
#include <gtest/gtest.h>

#include <functional>

#include "packet/PacketTestSupport.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

// It names no encoding, so bytes in a packet built on it are read as Windows-1252 unless a
// byte-order mark stands in front.
const std::string kDecl = "<?xml version=\"1.0\" standalone=\"yes\"?>";

// Puts the two fragments into an otherwise complete packet exactly as given, with nothing escaped.
// A test can therefore pass references, raw bytes or broken markup and know that any complaint
// comes from its own fragment.
std::string packetXml(const std::string& fields, const std::string& rows, const std::string& decl = kDecl) {
    return decl + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields +
           "</FIELDS><PARAMS/></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// With n at zero or below the result is empty.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The dates are counted in days from 1899-12-30, so 45306 is 2024-01-15 and 45351 is 2024-02-29.
// The second row has no NAME, which must read as null and not as empty text.
TEST(XmlPacketReader, ReadsTheFixture) {
    auto p = DecodeDataPacket(packettest::ReadFixture("example.xml"));
    ASSERT_EQ(p->FieldCount(), 3);
    EXPECT_EQ(p->Fields[1].Name, "NAME");
    EXPECT_EQ(p->Fields[1].DataType, ftString);
    EXPECT_EQ(p->Fields[1].Size, 20);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Column(0).Int32(1), 2);
    EXPECT_EQ(p->Column(1).Text(0), "Apple");
    EXPECT_TRUE(p->Column(1).IsNull(1));
    EXPECT_EQ(p->Column(2).Int32(0), 45306);
    EXPECT_EQ(p->Column(2).Int32(1), 45351);
    // Same content as its binary twin.
    packettest::ExpectSamePacket(*DecodeDataPacket(packettest::ReadFixture("example.bin")), *p);
}

TEST(XmlPacketReader, AcceptsWhatOtherWritersProduce) {
    // Indented, single quotes, attribute names in any case, comments, processing instructions,
    // RowState, an element form <ROW></ROW>, an unknown element, fieldname, flags, parameters.
    const std::string xml =
        "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n"
        "<!-- made by hand -->\n"
        "<DATAPACKET Version='2.0'>\n"
        "  <METADATA>\n"
        "    <FIELDS>\n"
        "      <FIELD ATTRNAME='A_B' FieldName='A B' FIELDTYPE='string' width='10' ReadOnly='TRUE'/>\n"
        "      <FIELD attrname=\"N\" fieldtype=\"fixed\" DECIMALS=\"3\" WIDTH=\"10\">\n"
        "        <PARAM Name=\"ORIGEM\" Value=\"T.N\" Type=\"string\"/>\n"
        "      </FIELD>\n"
        "    </FIELDS>\n"
        "    <PARAMS LCID=\"1046\"/>\n"
        "    <EXTRA><X/></EXTRA>\n"
        "  </METADATA>\n"
        "  <?app something?>\n"
        "  <ROWDATA>\n"
        "    <ROW RowState=\"4\" A_B=\"Informa\xC3\xA7\xC3\xA3o\" N=\"1.5\"/>\n"
        "    <ROW a_b = 'x &lt;&gt;&amp;&quot;&apos;&#013;&#x41;&#233;&#8364;&#65;' ></ROW>\n"
        "    <ROW N='-0.001'/>\n"
        "  </ROWDATA>\n"
        "</DATAPACKET>\n<!-- end -->\n";
    auto p = DecodeDataPacket(xml);
    ASSERT_EQ(p->FieldCount(), 2);
    // The fieldname names the field, while the rows go on using the attrname: the first row writes
    // A_B and the second a_b, and both must reach this column.
    EXPECT_EQ(p->Fields[0].Name, "A B");
    EXPECT_EQ(p->Fields[0].Size, 10);
    // The comparison is exact, so ReadOnly must set its own flag and no other.
    EXPECT_EQ(p->Fields[0].Attributes, faReadOnly);
    EXPECT_EQ(p->Fields[1].DataType, ftBCD);
    // For a fixed field WIDTH is the count of digits and DECIMALS the scale, whatever the case and
    // order in which the attributes are written.
    EXPECT_EQ(p->Fields[1].Precision, 10);
    EXPECT_EQ(p->Fields[1].Scale, 3);
    // The PARAM inside a FIELD belongs to that field. The attributes of the PARAMS element go to
    // the packet's own list, checked next.
    ASSERT_EQ(p->Fields[1].Params.size(), 1u);
    EXPECT_EQ(p->Fields[1].Params[0].Name, "ORIGEM");
    ASSERT_EQ(p->Params.size(), 1u);
    EXPECT_EQ(p->Params[0].Name, "LCID");
    EXPECT_EQ(p->Params[0].Value, "1046");
    // RowState is accepted although no field bears that name; any other unknown attribute of a ROW
    // is refused, as RefusesMalformedPackets shows. The unknown EXTRA element must be skipped
    // together with its child.
    ASSERT_EQ(p->RowCount(), 3u);
    EXPECT_EQ(p->Column(0).Text(0), "Informa\xE7\xE3o");
    // A carriage return written as &#013; stays one, while a raw line break in a value becomes a
    // space. &#233; gives E9 and &#8364;, the euro sign, gives 80 in Windows-1252. The literal is
    // split before the A because A is a hexadecimal digit and would be taken into the \x80 escape.
    EXPECT_EQ(p->Column(0).Text(1), "x <>&\"'\rA\xE9\x80"
                                    "A");
    EXPECT_TRUE(p->Column(0).IsNull(2));
    // Decimals are held as integers scaled by the field's decimals: with three of them 1.5 becomes
    // 1500 and -0.001 becomes -1. The row between has no N, so it must be null and not zero.
    EXPECT_EQ(p->Column(1).Int64(0), 1500);
    EXPECT_TRUE(p->Column(1).IsNull(1));
    EXPECT_EQ(p->Column(1).Int64(2), -1);
}

// A field whose real name is empty is written with a cleaned attrname and fieldname="", which
// names it; the attrname is only for a fieldname that is not there.
TEST(XmlPacketReader, AnEmptyFieldnameIsTheFieldsName) {
    // The row still finds its column through the attrname "_", even though the resulting name is
    // empty. The second field has no fieldname at all and so takes its attrname.
    auto back = DecodeXmlPacket(packetXml("<FIELD attrname=\"_\" fieldname=\"\" fieldtype=\"i4\"/>"
                                          "<FIELD attrname=\"B\" fieldtype=\"i4\"/>",
                                          "<ROW _=\"7\" B=\"8\"/>"));
    ASSERT_EQ(back->Fields.size(), 2u);
    EXPECT_EQ(back->Fields[0].Name, "");
    EXPECT_EQ(back->Fields[1].Name, "B");
    EXPECT_EQ(back->Column(0).Int32(0), 7);

    // The same rule through the writer: a field without a name must survive encoding and decoding,
    // and its value must come back in the same column.
    TDataPacket p;
    p.AddField({"", ftInteger});
    p.Column(0).AppendInt32(5);
    p.CommitRow();
    auto again = DecodeXmlPacket(EncodeXmlPacket(p));
    EXPECT_EQ(again->Fields[0].Name, "");
    EXPECT_EQ(again->Column(0).Int32(0), 5);
}

// Whatever the document's encoding, text ends up in the columns as Windows-1252 bytes. Each case
// gives one value as raw bytes and the bytes expected after decoding.
TEST(XmlPacketReader, TextEncodings) {
    const std::string field = "<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"30\"/>";
    struct Case {
        const char* name;
        std::string xml;
        std::string expected;
    };
    // The euro sign shows the conversion: E2 82 AC in UTF-8 becomes the single byte 80. In the
    // byte-order mark case the declaration names no encoding, so the mark alone must select UTF-8
    // and turn C3 A7 into E7. A character that Windows-1252 lacks becomes a question mark instead
    // of an error. In the last case the pair \r\n counts as one line break and gives one space,
    // not two.
    const Case cases[] = {
        {"no encoding: Windows-1252 bytes", packetXml(field, "<ROW S=\"Informa\xE7\xE3o \x80\"/>"),
         "Informa\xE7\xE3o \x80"},
        {"encoding UTF-8",
         packetXml(field, "<ROW S=\"Informa\xC3\xA7\xC3\xA3o \xE2\x82\xAC\"/>",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
         "Informa\xE7\xE3o \x80"},
        {"byte-order mark", "\xEF\xBB\xBF" + packetXml(field, "<ROW S=\"\xC3\xA7\"/>"), "\xE7"},
        {"ISO-8859-1 read as Windows-1252",
         packetXml(field, "<ROW S=\"\x80\xE7\"/>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
         "\x80\xE7"},
        {"UTF-8 without a Windows-1252 character",
         packetXml(field, "<ROW S=\"\xE4\xB8\xAD\"/>", "<?xml version=\"1.0\" encoding=\"utf-8\"?>"), "?"},
        {"raw tabs and line breaks normalised", packetXml(field, "<ROW S=\"a\tb\r\nc\nd\"/>"), "a b c d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = DecodeDataPacket(c.xml);
        ASSERT_EQ(p->RowCount(), 1u);
        EXPECT_EQ(p->Column(0).Text(0), c.expected);
    }
    // Attribute names with accents, as the ROW tags spell them in a UTF-8 document.
    auto p = DecodeDataPacket("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET><METADATA><FIELDS>"
                              "<FIELD attrname=\"A&#199;&#195;O\" fieldtype=\"i4\"/></FIELDS></METADATA>"
                              "<ROWDATA><ROW A\xC3\x87\xC3\x83O=\"5\"/></ROWDATA></DATAPACKET>");
    // The FIELD spells the name with character references and the ROW with raw UTF-8 bytes. Both
    // must be decoded before they are compared, or the row's attribute would match no field.
    EXPECT_EQ(p->Fields[0].Name, "A\xC7\xC3O");
    EXPECT_EQ(p->Column(0).Int32(0), 5);
}

// For each fieldtype and SUBTYPE this checks the type chosen, the stored form of one value, and
// that a row without the attribute is null.
TEST(XmlPacketReader, EveryFieldTypeOfTheTable) {
    struct Case {
        const char* field; // fieldtype and further attributes
        const char* value;
        TFieldType type;
        // Gets the packet's one column and looks at row 0. It runs only once that row is known not
        // to be null.
        std::function<void(const TColumn&)> check;
    };
    // Integers are tried at a limit of their range; ui4 needs the 64-bit type because 4294967295
    // does not fit a signed 32-bit value. Times are milliseconds since midnight, and the last five
    // digits hold seconds and milliseconds: 17:08:45123 is 61200000 + 480000 + 45123 = 61725123.
    // Date-times are days with a fraction, so noon on 1899-12-30 is 0.5. A bin.hex value is
    // Base64, with white space skipped, unless its SUBTYPE is Text, which is taken as plain text.
    // An unknown fieldtype is kept as a string.
    const Case cases[] = {
        {"fieldtype=\"i2\"", "-32768", ftSmallint, [](auto& c) { EXPECT_EQ(c.Int32(0), -32768); }},
        {"fieldtype=\"i4\"", "2147483647", ftInteger, [](auto& c) { EXPECT_EQ(c.Int32(0), 2147483647); }},
        {"fieldtype=\"i4\" SUBTYPE=\"Autoinc\"", "3", ftAutoInc, [](auto& c) { EXPECT_EQ(c.Int32(0), 3); }},
        {"fieldtype=\"i8\"", "-9223372036854775808", ftLargeint,
         [](auto& c) { EXPECT_EQ(c.Int64(0), INT64_MIN); }},
        {"fieldtype=\"ui1\"", "255", ftWord, [](auto& c) { EXPECT_EQ(c.Int32(0), 255); }},
        {"fieldtype=\"ui2\"", "65535", ftWord, [](auto& c) { EXPECT_EQ(c.Int32(0), 65535); }},
        {"fieldtype=\"ui4\"", "4294967295", ftLargeint, [](auto& c) { EXPECT_EQ(c.Int64(0), 4294967295LL); }},
        {"fieldtype=\"r8\"", "1.25E+3", ftFloat, [](auto& c) { EXPECT_EQ(c.Float64(0), 1250.0); }},
        {"fieldtype=\"r8\" SUBTYPE=\"Money\"", "-0.5", ftCurrency,
         [](auto& c) { EXPECT_EQ(c.Float64(0), -0.5); }},
        {"fieldtype=\"r4\"", "0.5", ftFloat, [](auto& c) { EXPECT_EQ(c.Float64(0), 0.5); }},
        {"fieldtype=\"fixed\" WIDTH=\"15\" DECIMALS=\"2\"", "12.30", ftBCD,
         [](auto& c) { EXPECT_EQ(c.Int64(0), 1230); }},
        {"fieldtype=\"fixedFMT\" WIDTH=\"18\" DECIMALS=\"4\"", "-1.5", ftFMTBcd,
         [](auto& c) { EXPECT_EQ(c.Int64(0), -15000); }},
        {"fieldtype=\"boolean\"", "TRUE", ftBoolean, [](auto& c) { EXPECT_EQ(c.Int32(0), 1); }},
        {"fieldtype=\"boolean\"", "false", ftBoolean, [](auto& c) { EXPECT_EQ(c.Int32(0), 0); }},
        {"fieldtype=\"date\"", "20240229", ftDate, [](auto& c) { EXPECT_EQ(c.Int32(0), 45351); }},
        {"fieldtype=\"time\"", "17:08:45123", ftTime, [](auto& c) { EXPECT_EQ(c.Int32(0), 61725123); }},
        {"fieldtype=\"dateTime\"", "20240115", ftDateTime, [](auto& c) { EXPECT_EQ(c.Float64(0), 45306.0); }},
        {"fieldtype=\"dateTime\"", "18991230T12:00:00000", ftDateTime,
         [](auto& c) { EXPECT_EQ(c.Float64(0), 0.5); }},
        {"fieldtype=\"SQLdateTime\"", "20240115T06:00:00000", ftTimeStamp,
         [](auto& c) { EXPECT_EQ(c.Float64(0), 45306.25); }},
        {"fieldtype=\"string\" WIDTH=\"10\" SUBTYPE=\"FixedChar\"", "AB        ", ftFixedChar,
         [](auto& c) { EXPECT_EQ(c.Text(0), "AB        "); }},
        {"fieldtype=\"string.uni\" WIDTH=\"10\"", "&#8364;&#1044;", ftWideString,
         [](auto& c) { EXPECT_EQ(c.Text(0), "\x80?"); }},
        {"fieldtype=\"bin.hex\" SUBTYPE=\"Text\"", "linha&#013;&#010;2", ftMemo,
         [](auto& c) { EXPECT_EQ(c.Text(0), "linha\r\n2"); }},
        {"fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"", "AAEC/w==", ftBlob,
         [](auto& c) { EXPECT_EQ(c.Text(0), std::string("\0\x01\x02\xFF", 4)); }},
        {"fieldtype=\"bin.hex\" SUBTYPE=\"Graphics\"", "YW Jj\n", ftGraphic,
         [](auto& c) { EXPECT_EQ(c.Text(0), "abc"); }},
        {"fieldtype=\"someday\"", "kept as text", ftString,
         [](auto& c) { EXPECT_EQ(c.Text(0), "kept as text"); }},
    };
    for (const Case& k : cases) {
        // Several cases share a fieldtype, so the trace also carries the value. One side must be a
        // std::string, since two character pointers cannot be added.
        SCOPED_TRACE(k.field + std::string(" = ") + k.value);
        // The second row is an empty ROW, which gives every case its null check.
        auto p = DecodeXmlPacket(packetXml(std::string("<FIELD attrname=\"F\" ") + k.field + "/>",
                                           std::string("<ROW F=\"") + k.value + "\"/><ROW/>"));
        ASSERT_EQ(p->FieldCount(), 1);
        // Comparing names instead of enumerators makes a failure print the types in readable form.
        EXPECT_EQ(FieldTypeName(p->Fields[0].DataType), FieldTypeName(k.type));
        ASSERT_EQ(p->RowCount(), 2u);
        ASSERT_FALSE(p->Column(0).IsNull(0));
        k.check(p->Column(0));
        EXPECT_TRUE(p->Column(0).IsNull(1));
    }
}

TEST(XmlPacketReader, RefusesMalformedPackets) {
    const std::string i4 = "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>";
    // A valid packet; the cases cut it short or add to it, so that the cut or the addition is its
    // only fault.
    const std::string good = packetXml(i4, "<ROW ID=\"1\"/>");
    struct Case {
        const char* name;
        std::string xml;
        // A fragment of the expected message, in Windows-1252 bytes like the message itself.
        const char* message;
    };
    // Values that do not fit are refused, never rounded or clipped: 1.234 with two decimals, 40000
    // in an i2 whose limit is 32767, 29 February in 2023, and 24:00. Attribute names are compared
    // without regard to case, so ID and id in one row count as a repeat. The UTF-16 case gives its
    // length of 6 because the text contains zero bytes, at which a plain literal would end.
    const Case cases[] = {
        {"plain text", "Erro interno do servidor", "nem XML nem bin\xE1rio"},
        {"empty document", "   ", "nem XML nem bin\xE1rio"},
        {"cut in a row", good.substr(0, good.find("<ROW") + 4), "fim inesperado dentro da marca <ROW>"},
        {"value without its closing quote", good.substr(0, good.find("\"1\"") + 2), "aspas de fim"},
        {"cut after a row", good.substr(0, good.find("</ROWDATA>")), "n\xE3o foi fechado"},
        {"end tag mismatch", packetXml(i4, "<ROW ID=\"1\"></ROWS>"), "n\xE3o fecha <ROW>"},
        {"unknown row attribute", packetXml(i4, "<ROW ID=\"1\" NOPE=\"2\"/>"), "NOPE do registro 1"},
        {"repeated attribute", packetXml(i4, "<ROW ID=\"1\"/><ROW ID=\"1\" id=\"2\"/>"),
         "duas vezes no registro 2"},
        {"not a number", packetXml(i4, "<ROW ID=\"12a\"/>"),
         "valor inv\xE1lido '12a' no campo ID (i4) do registro 1"},
        {"integer too big", packetXml("<FIELD attrname=\"ID\" fieldtype=\"i2\"/>", "<ROW ID=\"40000\"/>"),
         "fora do intervalo"},
        {"no such day", packetXml("<FIELD attrname=\"D\" fieldtype=\"date\"/>", "<ROW D=\"20230229\"/>"),
         "data inv\xE1lida"},
        {"bad time", packetXml("<FIELD attrname=\"T\" fieldtype=\"time\"/>", "<ROW T=\"24:00:00000\"/>"),
         "hora inv\xE1lida"},
        {"too many decimals",
         packetXml("<FIELD attrname=\"N\" fieldtype=\"fixed\" DECIMALS=\"2\"/>", "<ROW N=\"1.234\"/>"),
         "mais de 2 casas decimais"},
        {"bad Base64",
         packetXml("<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>", "<ROW B=\"@@\"/>"),
         "Base64"},
        {"unknown entity", packetXml(i4, "<ROW ID=\"&one;\"/>"), "refer\xEAncia '&one;'"},
        {"reference without end", packetXml(i4, "<ROW ID=\"&#49\"/>"), "sem ';'"},
        {"surrogate reference", packetXml(i4, "<ROW ID=\"&#xD800;\"/>"), "inv\xE1lida"},
        {"'<' inside a value", packetXml(i4, "<ROW ID=\"<1\"/>"), "'<' dentro do valor"},
        {"missing quotes", packetXml(i4, "<ROW ID=1/>"), "esperadas aspas"},
        {"attributes run together", packetXml(i4 + "<FIELD attrname=\"X\"fieldtype=\"i4\"/>", ""),
         "falta um espa\xE7o"},
        {"DOCTYPE", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><DATAPACKET/>", "DOCTYPE"},
        {"bad UTF-8",
         packetXml("<FIELD attrname=\"S\" fieldtype=\"string\"/>", "<ROW S=\"\xC3(\"/>",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
         "UTF-8 inv\xE1lida"},
        {"UTF-16", std::string("\xFF\xFE<\0?\0", 6), "UTF-16"},
        {"unknown encoding", packetXml(i4, "", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"),
         "Shift_JIS"},
        {"another root", "<ROWDATA/>", "esperado <DATAPACKET>"},
        {"no METADATA", "<DATAPACKET><ROWDATA/></DATAPACKET>", "antes de <METADATA>"},
        {"METADATA missing", "<DATAPACKET/>", "falta o elemento <METADATA>"},
        {"no attrname", packetXml("<FIELD fieldtype=\"i4\"/>", ""), "falta o atributo attrname no campo 1"},
        {"no fieldtype", packetXml("<FIELD attrname=\"X\"/>", ""), "falta o atributo fieldtype"},
        {"bad WIDTH", packetXml("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"-1\"/>", ""), "WIDTH"},
        {"DECIMALS past 18", packetXml("<FIELD attrname=\"N\" fieldtype=\"fixed\" DECIMALS=\"19\"/>", ""),
         "DECIMALS"},
        {"nested fields", packetXml("<FIELD attrname=\"X\" fieldtype=\"nested\"><FIELDS/></FIELD>", ""),
         "n\xE3o s\xE3o suportados"},
        {"second root", good + "<DATAPACKET/>", "depois do fim do elemento raiz"},
        {"text after the root", good + "x", "depois do fim do elemento raiz"},
        {"deep nesting", "<DATAPACKET>" + repeat("<a>", 300), "aninhados em excesso"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = packettest::LoadError(c.xml);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and not merely its presence.
        EXPECT_EQ(message.rfind("Pacote de dados inv\xE1lido: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // The place of the fault: line and column of the document.
    EXPECT_NE(packettest::LoadError(kDecl + "\n<DATAPACKET>\n  <METADATA>\n  </METADAT>")
                  .find("(linha 4, coluna 3)"),
              std::string::npos);
}

// An empty ROW takes 6 bytes, so an estimate from such rows alone would expect over 1.6 million
// rows in the 10 MB that follow. With 50 columns of 4 bytes that would be more than 300 MB for the
// 300 rows really there; the limit at the end is about 30 MB.
TEST(XmlPacketReader, MisleadingFirstRowsDoNotMakeItReserveUnboundedMemory) {
    // Tiny first rows, then a long comment: the row estimate from the first rows would be huge.
    std::string fields;
    for (int i = 0; i < 50; ++i)
        fields += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
    // The comment begins with an x and is otherwise a run of dashes, so the reader has to find the
    // closing mark right at the end of that run.
    const std::string xml = packetXml(fields, repeat("<ROW/>", 300) + "<!--" +
                                                  std::string(10'000'000, '-').replace(0, 1, "x") + "-->");
    auto p = DecodeXmlPacket(xml);
    EXPECT_EQ(p->RowCount(), 300u);
    EXPECT_LT(p->MemoryBytes(), 3 * xml.size());
}

// Decodes every proper prefix, from the empty text up to all but the last character. This relies
// on the writer ending its output with the root's closing tag: after a trailing line break the
// last cut would already be a complete packet, and the loop would fail.
TEST(XmlPacketReader, EveryCutOfAPacketIsAnErrorNotACrash) {
    TDataPacket p;
    // The ampersand has to be written as a reference, so some of the cuts fall inside one.
    p.AddField({"S", ftString, 10}).AppendText("a&b\r\n\xE7");
    p.AddField({"D", ftDateTime}).AppendFloat64(45306.5);
    p.CommitRow();
    const std::string xml = EncodeXmlPacket(p);
    // The work grows with the square of the packet's length, so the packet should stay small.
    for (size_t n = 0; n < xml.size(); ++n)
        EXPECT_THROW(DecodeDataPacket(xml.substr(0, n)), EDatabaseError) << n;
    // Shows that the errors above come from the cuts and not from the packet.
    EXPECT_NO_THROW(DecodeDataPacket(xml));
}

} // namespace
