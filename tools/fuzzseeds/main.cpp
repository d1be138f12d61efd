// Writes the seed inputs of the data-packet fuzz targets: for each form (XML and binary) one
// packet per field type with a value row and a NULL row, one packet of every type with rows of
// ordinary values, NULLs and extremes, a packet without rows, three movement rows, and the
// example packet of the format notes. The files under fuzz/corpus/ are this program's output:
//   tv-fuzzseeds DIR    writes DIR/fuzz_xml_packet/*.xml and DIR/fuzz_binary_packet/*.bin
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/packet/BinaryPacketFormat.h"
#include "platform/packet/DataPacketCodec.h"
#include "support/common/MovementFields.h"

namespace {

// A field of the seeds, with the values its two kinds of rows hold.
struct TSeedField {
    const char* Name;
    TFieldType Type;
    int32_t Size, Precision, Scale;
    std::function<void(TColumn&)> Ordinary, Extreme;
};

std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

std::vector<TSeedField> seedFields() {
    using L = std::numeric_limits<int32_t>;
    auto i32 = [](int32_t v) { return [v](TColumn& c) { c.AppendInt32(v); }; };
    auto i64 = [](int64_t v) { return [v](TColumn& c) { c.AppendInt64(v); }; };
    auto f64 = [](double v) { return [v](TColumn& c) { c.AppendFloat64(v); }; };
    auto text = [](const std::string& v) { return [v](TColumn& c) { c.AppendText(v); }; };
    return {
        {"I2", ftSmallint, 0, 0, 0, i32(-12), i32(-32768)},
        {"I4", ftInteger, 0, 0, 0, i32(123456), i32(L::min())},
        {"AUTO", ftAutoInc, 0, 0, 0, i32(7), i32(L::max())},
        {"I8", ftLargeint, 0, 0, 0, i64(9876543210LL), i64(std::numeric_limits<int64_t>::min())},
        {"W", ftWord, 0, 0, 0, i32(65000), i32(0)},
        {"B", ftBoolean, 0, 0, 0, i32(1), i32(0)},
        {"R8", ftFloat, 0, 0, 0, f64(0.1), f64(-1e300)},
        {"MONEY", ftCurrency, 0, 0, 0, f64(1234.5678), f64(-0.0)},
        {"N15_2", ftBCD, 0, 15, 2, i64(1230), i64(-999999999999999LL)},
        {"N18_4", ftFMTBcd, 0, 18, 4, i64(-500), i64(std::numeric_limits<int64_t>::max())},
        {"D", ftDate, 0, 0, 0, i32(45306), i32(-693593)},
        {"T", ftTime, 0, 0, 0, i32(61725000), i32(kMsPerDay - 1)},
        {"DT", ftDateTime, 0, 0, 0, f64(DaysMsToDateTime(45306, 61725123)),
         f64(DaysMsToDateTime(2958465, 0))},
        {"TS", ftTimeStamp, 0, 0, 0, f64(DaysMsToDateTime(45351, 1)), f64(DaysMsToDateTime(-1, 21600000))},
        {"S", ftString, 20, 0, 0, text("Apple"), text("")},
        {"LONGS", ftString, 300, 0, 0, text(std::string(300, 'x')),
         text("<>&\"'\\\r\n\t\x01\x1F \xE7\xE3\x80\x81\xFF")},
        {"C", ftFixedChar, 10, 0, 0, text("ABC       "), text(std::string("a\0b", 3))},
        {"WS", ftWideString, 10, 0, 0, text("Ol\xE1 \x80"), text("")},
        {"MEMO", ftMemo, 0, 0, 0, text("linha 1\r\nlinha 2\tfim"), text("")},
        {"BLOB", ftBlob, 0, 0, 0, text(allBytes()), text("")},
        {"PIC", ftGraphic, 0, 0, 0, text(std::string("\x89PNG\0\x01", 6)), text("x")},
        {"VB", ftVarBytes, 8, 0, 0, text(std::string("\0\xFF\x10", 3)), text("")},
        {"G", ftGuid, 38, 0, 0, text("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
         text("{00000000-0000-0000-0000-000000000000}")},
    };
}

TFieldDesc descOf(const TSeedField& f) {
    TFieldDesc d(f.Name, f.Type, f.Size);
    d.Precision = f.Precision;
    d.Scale = f.Scale;
    return d;
}

// What a row of a seed packet holds in each field.
enum TRowKind { Ordinary, Null, Extreme };

TDataPacket packetOf(const std::vector<TSeedField>& fields, const std::vector<TRowKind>& rows) {
    TDataPacket p;
    for (const TSeedField& f : fields)
        p.AddField(descOf(f));
    for (TRowKind row : rows) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            TColumn& c = p.Column(static_cast<int>(i));
            if (row == Null)
                c.AppendNull();
            else
                (row == Ordinary ? fields[i].Ordinary : fields[i].Extreme)(c);
        }
        p.CommitRow();
    }
    return p;
}

// The example packet of the format notes: ID, NAME and DT over two rows, NAME NULL in the second.
const char kExampleXml[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"DT\" fieldtype=\"date\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW ID=\"1\" NAME=\"Apple\" DT=\"20240115\"/><ROW ID=\"2\" DT=\"20240229\"/></ROWDATA></DATAPACKET>";
// The binary form of the same packet, after its magic number.
const unsigned char kExampleBinaryAfterMagic[] = {
    0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x00, 0x00, 0x49, 0x00, 0x02, 0x49, 0x44, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,
    0x4E, 0x41, 0x4D, 0x45, 0x01, 0x00, 0x49, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x57, 0x49, 0x44,
    0x54, 0x48, 0x02, 0x00, 0x02, 0x00, 0x14, 0x00, 0x02, 0x44, 0x54, 0x04, 0x00, 0x06, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x41, 0x70, 0x70, 0x6C,
    0x65, 0x54, 0x46, 0x0B, 0x00, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00, 0x81, 0x46, 0x0B, 0x00,
};

// Three rows of the movement list as the viewer's statement returns them (DATA, HORA, three
// integers and four texts, PROCESSO longer than 255), the first with PROCESSO NULL: the binary
// reader has a row loop of its own for this layout.
TDataPacket movementRows() {
    TDataPacket p;
    tvtest::AddMovementFields(p);
    const char* operations[] = {"ENT", "SAI", "AJU"};
    for (int32_t r = 0; r < 3; ++r) {
        p.Column(0).AppendInt32(45000 + r);
        p.Column(1).AppendInt32(8 * 3600000 + r * 60000);
        p.Column(2).AppendInt32(r == 1 ? -5 : 10);
        p.Column(3).AppendInt32(100 + r);
        p.Column(4).AppendInt32(110 + r);
        p.Column(5).AppendText(operations[r]);
        p.Column(6).AppendText("192.168.0." + std::to_string(r + 1));
        if (r == 0)
            p.Column(7).AppendNull();
        else
            p.Column(7).AppendText("Processo " + std::to_string(r) + std::string(size_t(r) * 20, '.'));
        p.Column(8).AppendText("ADMIN");
        p.CommitRow();
    }
    return p;
}

// Writes under a temporary name and renames, so no half file is left under the final name.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw Exception("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tv-fuzzseeds DIR\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        const std::filesystem::path xml = dir / "fuzz_xml_packet", binary = dir / "fuzz_binary_packet";
        std::filesystem::create_directories(xml);
        std::filesystem::create_directories(binary);
        auto both = [&](const std::string& name, const TDataPacket& p) {
            writeFile(xml / (name + ".xml"), EncodeXmlPacket(p));
            writeFile(binary / (name + ".bin"), EncodeBinaryPacket(p));
        };
        const std::vector<TSeedField> fields = seedFields();
        for (const TSeedField& f : fields)
            both(std::string("type-") + FieldTypeName(f.Type) + "-" + f.Name,
                 packetOf({f}, {Ordinary, Null}));
        both("every-type", packetOf(fields, {Ordinary, Null, Extreme}));
        both("no-rows", packetOf(fields, {}));
        both("movements", movementRows());
        writeFile(xml / "example.xml", kExampleXml);
        const std::string exampleBinary = std::string(packet::kBinaryMagic) +
                                          std::string(reinterpret_cast<const char*>(kExampleBinaryAfterMagic),
                                                      sizeof kExampleBinaryAfterMagic);
        writeFile(binary / "example.bin", exampleBinary);
        // The example must read back as the notes describe it, or the seeds would start the
        // fuzzers off a wrong footing.
        for (const std::string& bytes : {std::string(kExampleXml), exampleBinary}) {
            const auto p = DecodeDataPacket(bytes);
            if (p->FieldCount() != 3 || p->RowCount() != 2 || !p->Column(1).IsNull(1))
                throw Exception("the example packet does not read as described");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tv-fuzzseeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
