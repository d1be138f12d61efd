// Every field type a packet carries, nulls included, through each writer and back through the
// reader of the same form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "packet/PacketTestSupport.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketStream.h"
#include "support/common/MovementFields.h"
#include "support/common/ScopedLocale.h"

namespace {

TFieldDesc desc(const char* name, TFieldType t, int32_t size = 0, int32_t precision = 0, int32_t scale = 0) {
    TFieldDesc d(name, t, size);
    d.Precision = precision;
    d.Scale = scale;
    return d;
}

std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

// Three rows: ordinary values, all NULL, then the extremes of each type.
std::shared_ptr<TDataPacket> everyType() {
    auto p = std::make_shared<TDataPacket>();
    p->AddField(desc("I2", ftSmallint));
    p->AddField(desc("I4", ftInteger));
    p->AddField(desc("AUTO", ftAutoInc));
    p->AddField(desc("I8", ftLargeint));
    p->AddField(desc("W", ftWord));
    p->AddField(desc("B", ftBoolean));
    p->AddField(desc("R8", ftFloat));
    p->AddField(desc("MONEY", ftCurrency));
    p->AddField(desc("N15_2", ftBCD, 0, 15, 2));
    p->AddField(desc("N18_4", ftFMTBcd, 0, 18, 4));
    p->AddField(desc("N18_0", ftBCD, 0, 18, 0));
    p->AddField(desc("D", ftDate));
    p->AddField(desc("T", ftTime));
    p->AddField(desc("DT", ftDateTime));
    p->AddField(desc("TS", ftTimeStamp));
    p->AddField(desc("S", ftString, 20));
    p->AddField(desc("LONGS", ftString, 300));
    p->AddField(desc("C", ftFixedChar, 10));
    p->AddField(desc("WS", ftWideString, 10));
    p->AddField(desc("MEMO", ftMemo));
    p->AddField(desc("BLOB", ftBlob));
    p->AddField(desc("PIC", ftGraphic));
    p->AddField(desc("VB", ftVarBytes, 8));
    p->AddField(desc("G", ftGuid, 38));
    TFieldDesc flagged = desc("FLAGGED", ftInteger);
    flagged.Attributes = faReadOnly | faRequired;
    p->AddField(flagged);

    auto col = [&](const char* name) -> TColumn& { return p->Column(p->FindField(name)); };
    // row 1: ordinary values
    col("I2").AppendInt32(-12);
    col("I4").AppendInt32(123456);
    col("AUTO").AppendInt32(7);
    col("I8").AppendInt64(9876543210LL);
    col("W").AppendInt32(65000);
    col("B").AppendInt32(1);
    col("R8").AppendFloat64(0.1);
    col("MONEY").AppendFloat64(1234.5678);
    col("N15_2").AppendInt64(1230); // 12.30
    col("N18_4").AppendInt64(-500); // -0.0500
    col("N18_0").AppendInt64(42);
    col("D").AppendInt32(45306);    // 2024-01-15
    col("T").AppendInt32(61725000); // 17:08:45
    col("DT").AppendFloat64(DaysMsToDateTime(45306, 61725123));
    col("TS").AppendFloat64(DaysMsToDateTime(45351, 1));
    col("S").AppendText("Apple");
    col("LONGS").AppendText(std::string(300, 'x'));
    col("C").AppendText("ABC       ");
    col("WS").AppendText("Ol\xE1 \x80");
    col("MEMO").AppendText("linha 1\r\nlinha 2\tfim");
    col("BLOB").AppendText(allBytes());
    col("PIC").AppendText(std::string("\x89PNG\0\x01", 6));
    col("VB").AppendText(std::string("\0\xFF\x10", 3));
    col("G").AppendText("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    col("FLAGGED").AppendInt32(1);
    p->CommitRow();
    // row 2: every value NULL
    for (int i = 0; i < p->FieldCount(); ++i)
        p->Column(i).AppendNull();
    p->CommitRow();
    // row 3: extremes, empty texts, every character that needs escaping
    col("I2").AppendInt32(-32768);
    col("I4").AppendInt32(std::numeric_limits<int32_t>::min());
    col("AUTO").AppendInt32(std::numeric_limits<int32_t>::max());
    col("I8").AppendInt64(std::numeric_limits<int64_t>::min());
    col("W").AppendInt32(0);
    col("B").AppendInt32(0);
    col("R8").AppendFloat64(-0.0);
    col("MONEY").AppendFloat64(-1e300);
    col("N15_2").AppendInt64(-999999999999999LL);
    col("N18_4").AppendInt64(std::numeric_limits<int64_t>::max());
    col("N18_0").AppendInt64(std::numeric_limits<int64_t>::min());
    col("D").AppendInt32(-693593); // 0001-01-01
    col("T").AppendInt32(kMsPerDay - 1);
    col("DT").AppendFloat64(DaysMsToDateTime(2958465, 0));   // 9999-12-31, midnight
    col("TS").AppendFloat64(DaysMsToDateTime(-1, 21600000)); // 1899-12-29 06:00
    col("S").AppendText("");
    col("LONGS").AppendText("<>&\"'\\\r\n\t\x01\x1F \xE7\xE3\x80\x81\xFF");
    col("C").AppendText(std::string("a\0b", 3));
    col("WS").AppendText("");
    col("MEMO").AppendText("");
    col("BLOB").AppendText("");
    col("PIC").AppendText("x");
    col("VB").AppendText("");
    col("G").AppendText("{00000000-0000-0000-0000-000000000000}");
    col("FLAGGED").AppendInt32(0);
    p->CommitRow();
    p->Params.push_back({"LCID", 0, "1046"});
    return p;
}

TEST(PacketRoundTrip, BinaryFormKeepsEveryTypeAndNull) {
    auto p = everyType();
    const std::string bytes = EncodeBinaryPacket(*p);
    ASSERT_TRUE(IsBinaryPacket(bytes));
    auto back = DecodeDataPacket(bytes);
    packettest::ExpectSamePacket(*p, *back);
    // A timestamp or FMTBcd field needs version 2 of the format.
    EXPECT_EQ(bytes[4], 2);
    ASSERT_EQ(back->Params.size(), 1u);
    EXPECT_EQ(back->Params[0].Name, "LCID");
    // Written again, the packet comes out the same.
    EXPECT_EQ(EncodeBinaryPacket(*back), bytes);
}

TEST(PacketRoundTrip, XmlFormKeepsEveryTypeAndNull) {
    auto p = everyType();
    const std::string xml = EncodeXmlPacket(*p);
    auto back = DecodeDataPacket(xml);
    packettest::ExpectSamePacket(*p, *back);
    ASSERT_EQ(back->Params.size(), 1u);
    EXPECT_EQ(back->Params[0].Value, "1046");
    EXPECT_EQ(EncodeXmlPacket(*back), xml);
}

// Under a clerk's pt_BR.UTF-8 (a decimal comma in the C library's numbers) the XML form is written
// and read as under any other locale.
TEST(PacketRoundTrip, XmlFormIsTheSameUnderPtBr) {
    auto p = everyType();
    const std::string xml = EncodeXmlPacket(*p);
    EXPECT_NE(xml.find("\"1234.5678\""), std::string::npos);
    const tvtest::ScopedLocale brazil;
    ASSERT_TRUE(brazil.Ok()) << brazil.Missing();
    EXPECT_EQ(EncodeXmlPacket(*p), xml);
    packettest::ExpectSamePacket(*p, *DecodeDataPacket(xml));
}

TEST(PacketRoundTrip, FixedBytesBecomeVaryingBytesInXml) {
    TDataPacket p;
    p.AddField(desc("OCTETS", ftBytes, 4));
    p.Column(0).AppendText(std::string("\0\x01\x02\x03", 4));
    p.CommitRow();
    auto bin = DecodeBinaryPacket(EncodeBinaryPacket(p));
    EXPECT_EQ(bin->Fields[0].DataType, ftBytes);
    EXPECT_EQ(bin->Column(0).Text(0), std::string_view("\0\x01\x02\x03", 4));
    // The XML form has no fixed-size bytes: bin.hex without a SUBTYPE reads as varying bytes.
    auto xml = DecodeXmlPacket(EncodeXmlPacket(p));
    EXPECT_EQ(xml->Fields[0].DataType, ftVarBytes);
    EXPECT_EQ(xml->Fields[0].Size, 4);
    EXPECT_EQ(xml->Column(0).Text(0), std::string_view("\0\x01\x02\x03", 4));
}

TEST(PacketRoundTrip, EmptyPacketsAndPacketsWithoutFields) {
    TDataPacket noRows;
    noRows.AddField(desc("ID", ftInteger));
    noRows.AddField(desc("NOME", ftString, 40));
    for (const std::string& bytes : {EncodeBinaryPacket(noRows), EncodeXmlPacket(noRows)}) {
        auto back = DecodeDataPacket(bytes);
        EXPECT_EQ(back->RowCount(), 0u);
        ASSERT_EQ(back->FieldCount(), 2);
        EXPECT_EQ(back->Fields[1].Size, 40);
    }
    TDataPacket nothing;
    EXPECT_EQ(DecodeDataPacket(EncodeBinaryPacket(nothing))->FieldCount(), 0);
    EXPECT_EQ(DecodeDataPacket(EncodeXmlPacket(nothing))->FieldCount(), 0);
}

// Every type three times over, then 600 plain rows: past the rows from which the readers size the
// columns.
std::shared_ptr<TDataPacket> manyRows() {
    auto p = everyType();
    auto sample = everyType();
    for (uint32_t r = 0; r < 600; ++r) {
        const uint32_t from = r % sample->RowCount();
        for (int i = 0; i < p->FieldCount(); ++i) {
            const TColumn& c = sample->Column(i);
            TColumn& to = p->Column(i);
            if (c.IsNull(from))
                to.AppendNull();
            else if (c.Storage() == TStorage::Int32)
                to.AppendInt32(c.Int32(from));
            else if (c.Storage() == TStorage::Int64)
                to.AppendInt64(c.Int64(from));
            else if (c.Storage() == TStorage::Float64)
                to.AppendFloat64(c.Float64(from));
            else
                to.AppendText(c.Text(from));
        }
        p->CommitRow();
    }
    return p;
}

// Bytes streamed in pieces of one size: the packet, or the load error's message.
std::shared_ptr<const TDataPacket> streamed(const std::string& bytes, size_t piece, size_t step) {
    TPacketStream stream(TPacketLimits::ForReplies(), step);
    for (size_t at = 0; at < bytes.size(); at += piece)
        stream.Write(std::string_view(bytes).substr(at, piece));
    return stream.Finish();
}

template <typename F> std::string errorOf(F f) {
    try {
        f();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(no error)";
}

// A packet cut in its head, in its rows and one byte short; a byte spoilt there; bytes after it.
std::vector<std::string> faultyPackets(const std::string& bytes) {
    std::vector<std::string> faulty;
    for (size_t cut : {size_t{0}, size_t{3}, size_t{23}, size_t{100}, bytes.size() / 3, bytes.size() - 1})
        faulty.push_back(bytes.substr(0, cut));
    for (size_t at : {size_t{30}, bytes.size() / 2, bytes.size() - 2}) {
        std::string bad = bytes;
        bad[at] = '\x01';
        faulty.push_back(bad);
    }
    faulty.push_back(bytes + "trailing");
    return faulty;
}

// Cut anywhere, a packet read as it arrives comes out as the packet read in one piece, and a
// faulty one fails with the same message.
TEST(PacketRoundTrip, PiecesReadAsTheyArriveGiveTheSamePacketAndErrors) {
    const auto p = manyRows();
    for (const std::string& bytes : {EncodeBinaryPacket(*p), EncodeXmlPacket(*p)}) {
        SCOPED_TRACE(IsBinaryPacket(bytes) ? "binary" : "XML");
        const std::pair<size_t, size_t> cuts[] = {{1, 64},   {7, 16},   {61, 1},
                                                  {61, 100}, {4096, 1}, {bytes.size(), 256 << 10}};
        for (const auto& [piece, step] : cuts) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", steps of " + std::to_string(step));
            packettest::ExpectSamePacket(*p, *streamed(bytes, piece, step));
        }
        for (const std::string& f : faultyPackets(bytes)) {
            SCOPED_TRACE("faulty packet of " + std::to_string(f.size()) + " bytes");
            const std::string whole = errorOf([&] { DecodeDataPacket(f); });
            for (size_t piece : {size_t{61}, size_t{4096}})
                EXPECT_EQ(errorOf([&] { streamed(f, piece, 1); }), whole) << "pieces of " << piece;
        }
    }
}

// The rows of a stream with a row sink, gathered again into one packet as they are handed on;
// batches counts the hand-overs, fields is what Finish gives.
std::shared_ptr<TDataPacket> streamedInBatches(const std::string& bytes, size_t piece, size_t step,
                                               size_t& batches, std::shared_ptr<const TDataPacket>& fields) {
    TPacketStream stream(TPacketLimits::ForReplies(), step);
    auto all = std::make_shared<TDataPacket>();
    stream.SetRowSink([&](const TDataPacket& rows) {
        if (all->FieldCount() == 0)
            for (const TFieldDesc& f : rows.Fields)
                all->AddField(f);
        ++batches;
        for (uint32_t r = 0; r < rows.RowCount(); ++r) {
            for (int i = 0; i < rows.FieldCount(); ++i) {
                const TColumn& from = rows.Column(i);
                TColumn& to = all->Column(i);
                if (from.IsNull(r)) {
                    to.AppendNull();
                    continue;
                }
                switch (from.Storage()) {
                case TStorage::Int32:
                    to.AppendInt32(from.Int32(r));
                    break;
                case TStorage::Int64:
                    to.AppendInt64(from.Int64(r));
                    break;
                case TStorage::Float64:
                    to.AppendFloat64(from.Float64(r));
                    break;
                case TStorage::Text:
                    to.AppendText(from.Text(r));
                    break;
                }
            }
            all->CommitRow();
        }
    });
    for (size_t at = 0; at < bytes.size(); at += piece)
        stream.Write(std::string_view(bytes).substr(at, piece));
    fields = stream.Finish();
    return all;
}

std::shared_ptr<TDataPacket> handedOn(const std::string& bytes, size_t piece, size_t step) {
    size_t batches = 0;
    std::shared_ptr<const TDataPacket> fields;
    return streamedInBatches(bytes, piece, step, batches, fields);
}

// Rows handed on as they arrive (a reader that audits a whole table) are the packet's rows, in
// order, window by window in either form, whatever the pieces; the packet left holds the fields
// alone. A faulty packet fails with the message of the packet read whole, and the bounds hold
// what a window holds, not the whole packet.
TEST(PacketRoundTrip, RowsHandedOnAsTheyArriveAreThePacketsRows) {
    const auto p = manyRows();
    for (const std::string& bytes : {EncodeBinaryPacket(*p), EncodeXmlPacket(*p)}) {
        const bool binary = IsBinaryPacket(bytes);
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::pair<size_t, size_t> cuts[] = {
            {7, 16}, {61, 100}, {4093, 1}, {4096, 1}, {bytes.size(), 256 << 10}};
        for (const auto& [piece, step] : cuts) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + ", steps of " + std::to_string(step));
            size_t batches = 0;
            std::shared_ptr<const TDataPacket> fields;
            const auto rows = streamedInBatches(bytes, piece, step, batches, fields);
            packettest::ExpectSamePacket(*p, *rows);
            ASSERT_NE(fields, nullptr);
            EXPECT_EQ(fields->FieldCount(), p->FieldCount());
            EXPECT_EQ(fields->RowCount(), 0u);
            if (piece < bytes.size()) {
                EXPECT_GT(batches, 1u) << "the rows came in one batch";
            }
        }
        for (const std::string& f : faultyPackets(bytes)) {
            SCOPED_TRACE("faulty packet of " + std::to_string(f.size()) + " bytes");
            const std::string whole = errorOf([&] { DecodeDataPacket(f); });
            for (size_t piece : {size_t{61}, size_t{4096}})
                EXPECT_EQ(errorOf([&] { handedOn(f, piece, 1); }), whole) << "pieces of " << piece;
        }
        const TPacketLimits limits{UINT64_MAX, 20000};
        EXPECT_NE(packettest::LoadError(bytes, limits), "(no error)");
        TPacketStream stream(limits, 1);
        uint32_t count = 0;
        stream.SetRowSink([&](const TDataPacket& rows) { count += rows.RowCount(); });
        for (size_t at = 0; at < bytes.size(); at += 4096)
            stream.Write(std::string_view(bytes).substr(at, 4096));
        EXPECT_NO_THROW(stream.Finish());
        EXPECT_EQ(count, p->RowCount());
    }
}

// Movement rows, the viewer's own list, with a null in every field in turn, a row of nulls, the
// extremes of each value and text of every length that matters to a copy: 0, 15 to 17, 255 and
// past 255.
TDataPacket movementRows(uint32_t rows) {
    TDataPacket p;
    tvtest::AddMovementFields(p);
    const int32_t firstDay = 1 - kDateDelta, lastDay = 3652059 - kDateDelta;
    const size_t lengths[] = {0, 1, 15, 16, 17, 20};
    const size_t processLengths[] = {0, 16, 17, 255, 256, 300, 500};
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t nullField = r % 11; // 9 and 10: no null
        auto append = [&](int k, auto value) {
            TColumn& c = p.Column(k);
            if (r == 5 || nullField == uint32_t(k))
                c.AppendNull();
            else
                value(c);
        };
        append(0, [&](TColumn& c) { c.AppendInt32(r % 3 == 0 ? firstDay : r % 3 == 1 ? lastDay : 45000); });
        append(1, [&](TColumn& c) { c.AppendInt32(r % 2 == 0 ? 0 : kMsPerDay - 1); });
        append(2, [&](TColumn& c) { c.AppendInt32(r % 4 == 0 ? INT32_MIN : int32_t(r)); });
        append(3, [&](TColumn& c) { c.AppendInt32(r % 4 == 1 ? INT32_MAX : -int32_t(r)); });
        append(4, [&](TColumn& c) { c.AppendInt32(int32_t(r * 7)); });
        append(5, [&](TColumn& c) { c.AppendText(std::string(r % 4, 'A' + char(r % 26))); });
        append(6, [&](TColumn& c) { c.AppendText(std::string(lengths[r % 6], '0' + char(r % 10))); });
        append(7, [&](TColumn& c) { c.AppendText(std::string(processLengths[r % 7], 'a' + char(r % 26))); });
        append(8, [&](TColumn& c) { c.AppendText(std::string(lengths[(r / 6) % 6], 'U')); });
        p.CommitRow();
    }
    return p;
}

// The movement list's rows come out as written, whole or in pieces, kept or handed on; a value
// out of range, a text past the end, a cut anywhere in a row and the memory limits fail with the
// message and the byte that any other packet's rows would, the row counted from the packet's
// first when the rows before it were handed on.
TEST(PacketRoundTrip, MovementRowsThroughTheirOwnRowLoop) {
    const TDataPacket p = movementRows(700);
    const std::string bytes = EncodeBinaryPacket(p);
    packettest::ExpectSamePacket(p, *DecodeDataPacket(bytes));
    for (size_t piece : {size_t{1}, size_t{61}, size_t{4096}}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        packettest::ExpectSamePacket(p, *streamed(bytes, piece, 1));
        packettest::ExpectSamePacket(p, *handedOn(bytes, piece, 1));
    }

    // Row 406 has no nulls; its values begin after its status byte and 3 bytes of null bits, where
    // the first 405 rows end (a packet's head has the same size whatever its row count). OPERACAO has 1 byte,
    // ENDERECO 16, then PROCESSO's length prefix.
    const size_t row = EncodeBinaryPacket(movementRows(405)).size(), values = row + 4;
    const size_t process = values + 20 + (1 + 1) + (1 + 16);
    const std::string fewer = EncodeBinaryPacket(movementRows(420)); // 14 rows after it
    auto patched = [&](size_t at, const std::string& with) {
        return std::string(fewer).replace(at, with.size(), with);
    };
    auto invalid = [](const std::string& what, size_t at) {
        return "Pacote de dados inv\xE1lido: " + what + " do registro 406 (byte " + std::to_string(at) + ")";
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"day 0", patched(values, packettest::Le(0, 4)),
         invalid("data fora do intervalo no campo DATA", values)},
        {"24 hours", patched(values + 4, packettest::Le(kMsPerDay, 4)),
         invalid("hora fora do intervalo no campo HORA", values + 4)},
        {"text past the end", patched(process, packettest::Le(60000, 2)),
         invalid("o tamanho 60000 passa do fim dos dados (restam " +
                     std::to_string(fewer.size() - process - 2) + " bytes) no campo PROCESSO",
                 process)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { DecodeDataPacket(c.bytes); }), c.message);
        EXPECT_EQ(errorOf([&] { streamed(c.bytes, 61, 1); }), c.message);
        EXPECT_EQ(errorOf([&] { handedOn(c.bytes, 61, 1); }), c.message) << "handed on";
    }
    // Cut at every byte of that row: the same message whole and in pieces, naming the row.
    const size_t next = EncodeBinaryPacket(movementRows(406)).size();
    for (size_t cut = row; cut < next; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string whole = errorOf([&] { DecodeDataPacket(bytes.substr(0, cut)); });
        EXPECT_NE(whole.find("registro 406"), std::string::npos) << whole;
        EXPECT_EQ(errorOf([&] { streamed(bytes.substr(0, cut), 4096, 1); }), whole);
        EXPECT_EQ(errorOf([&] { handedOn(bytes.substr(0, cut), 4096, 1); }), whole) << "handed on";
    }
    // The limits stop the rows where the XML form's reader stops them.
    for (uint64_t maxBytes : {uint64_t{20000}, uint64_t{70000}}) {
        const TPacketLimits limits{UINT64_MAX, maxBytes};
        const std::string message = packettest::LoadError(bytes, limits);
        EXPECT_NE(message.find("limite de " + std::to_string(maxBytes) + " bytes"), std::string::npos)
            << message;
        EXPECT_EQ(message, packettest::LoadError(EncodeXmlPacket(p), limits));
    }
}

} // namespace
