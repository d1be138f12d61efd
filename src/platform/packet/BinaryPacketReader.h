// The binary packet reader, shared by its three files: BinaryPacketReader.cpp follows the
// packet window by window, BinaryPacketHead.cpp reads the header and the metadata,
// BinaryPacketRows.cpp the rows. Every count and length is checked against the end of the window
// before anything is read; the layout itself is BinaryPacketFormat.h's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/packet/BinaryPacketFormat.h"
#include "platform/packet/BinaryPlainRows.h"
#include "platform/packet/PacketError.h"
#include "platform/packet/PacketReaders.h"

namespace packet::binary {

// "1 byte", "2 bytes": a count of bytes in a message.
inline AnsiString ByteCount(size_t count) {
    return count == 1 ? AnsiString("1 byte") : IntToStr(static_cast<int64_t>(count)) + " bytes";
}

enum class TBinKind : uint8_t {
    SInt,
    UInt,
    Bool,
    Float8,
    Float4,
    Bcd,
    Date,
    Time,
    DateTime,
    Text,
    WideText,
    Bytes,
    TimeStamp
};

// The common value forms, read inline in the row loop; the others go through readValue.
using TFastKind = plain::TKind;

// How the values of one field are read.
struct TBinField {
    TBinKind Kind = TBinKind::Bytes;
    TFastKind Fast = TFastKind::None;
    uint32_t Size = 0; // value bytes, or the length prefix's bytes when varying
    bool Varying = false;
    int32_t Scale = 0;
};

struct TRawParam {
    std::string_view Name;
    uint32_t Type = 0;
    std::string_view Value;
};

// Thrown instead of a load error while more of the packet may follow.
struct TNeedMore {};

class TBinaryPacketReader : public IPacketReader {
public:
    explicit TBinaryPacketReader(const TPacketLimits& limits) : FLimits(limits) {}
    size_t Advance(std::string_view window, size_t offset, bool final, size_t expected) override;
    std::shared_ptr<const TDataPacket> Result() override { return FPacket; }
    TDataPacket* Rows() override { return FState == TState::Head ? nullptr : FPacket.get(); }

private:
    enum class TState : uint8_t { Head, Rows, Tail, Done };
    // The header and the metadata; the position is then at the first row.
    void readHead();
    // No more rows announced than the bytes of the rows could hold.
    void checkRowCount(size_t rowBytes);
    // Rows read so far, those taken out of the packet between two Advances included.
    uint64_t rowsRead() const { return uint64_t{FTaken} + FPacket->RowCount(); }
    // "12": the number in the packet of the row at index row of the packet's columns.
    AnsiString rowNumber(uint32_t row) const { return IntToStr(static_cast<int64_t>(FTaken) + row + 1); }
    [[noreturn]] void fail(const AnsiString& what, size_t at) const {
        ThrowPacketError(what + " (byte " + IntToStr(static_cast<int64_t>(FBase + at)) + ")");
    }
    // What lies past the window: an error at the end, else wait for more.
    void beyondEnd() const {
        if (!FFinal) throw TNeedMore{};
    }
    [[noreturn]] void truncated(size_t count, const AnsiString& what) const {
        beyondEnd();
        const size_t missing = count - (FWindowSize - FPos);
        fail(AnsiString("fim inesperado dos dados: ") +
                 (missing == 1 ? "falta 1 byte" : "faltam " + ByteCount(missing)) + " para " + what,
             FPos);
    }
    void need(size_t count, const AnsiString& what) const {
        if (FWindowSize - FPos < count) truncated(count, what);
    }
    // Little-endian loads; the fixed sizes compile to single loads.
    uint32_t le16(size_t at) const { return plain::load16(FWindow + at); }
    uint32_t le32(size_t at) const { return plain::load32(FWindow + at); }
    uint64_t le64(size_t at) const { return plain::load64(FWindow + at); }
    uint64_t le(size_t at, size_t size) const {
        switch (size) {
        case 1:
            return FWindow[at];
        case 2:
            return le16(at);
        case 4:
            return le32(at);
        case 8:
            return le64(at);
        default: {
            uint64_t u = 0;
            for (size_t i = size; i-- > 0;)
                u = (u << 8) | FWindow[at + i];
            return u;
        }
        }
    }
    uint32_t u8(const AnsiString& what) {
        need(1, what);
        return FWindow[FPos++];
    }
    uint32_t u16(const AnsiString& what) {
        need(2, what);
        FPos += 2;
        return static_cast<uint32_t>(le(FPos - 2, 2));
    }
    uint32_t u32(const AnsiString& what) {
        need(4, what);
        FPos += 4;
        return static_cast<uint32_t>(le(FPos - 4, 4));
    }
    std::string_view take(size_t count, const AnsiString& what) {
        need(count, what);
        FPos += count;
        return {reinterpret_cast<const char*>(FWindow + FPos - count), count};
    }
    TRawParam readParam(const AnsiString& owner);
    void reserveText(uint32_t sampleRows);
    // WIDTH, DECIMALS (-1 when absent) and SUBTYPE of a field.
    struct TTypeParams {
        int64_t Width = -1, Decimals = -1;
        AnsiString SubType;
    };
    void readField(int index);
    TTypeParams readTypeParams(TFieldDesc& desc, uint32_t count, size_t at);
    void describeType(uint8_t code, TTypeParams& tp, TFieldDesc& desc, TBinField& f, size_t at) const;
    static TFastKind fastKindOf(const TBinField& f);
    // The rows that the window holds whole.
    void readRows();
    uint32_t batchEnd() const;
    bool readBatch(uint32_t last);
    void closeBatch(uint32_t rows);
    // readable: the bytes of the window from v.data() on, when v lies in the window.
    void setText(TColumnWriter& c, uint32_t row, std::string_view v, size_t readable = 0) {
        c.SetText(row, v, readable);
        FTextBytes += v.size();
    }
    // One value by the general path: every form, and every fault with its message.
    void readValue(int field, uint32_t row);
    void readNumber(const TBinField& f, TColumnWriter& c, int field, uint32_t row);
    void readTemporal(const TBinField& f, TColumnWriter& c, int field, uint32_t row);
    void readText(const TBinField& f, TColumnWriter& c, int field, uint32_t row);
    [[noreturn]] void badValue(int field, uint32_t row, const AnsiString& why, size_t at) const {
        fail(why + " no campo " + FPacket->Fields[static_cast<size_t>(field)].Name + " do registro " +
                 rowNumber(row),
             at);
    }
    AnsiString valueOf(int field, uint32_t row) const {
        return "o valor do campo " + FPacket->Fields[static_cast<size_t>(field)].Name + " do registro " +
               rowNumber(row);
    }

    TPacketLimits FLimits;
    static constexpr uint32_t kSampleRows = 256; // rows read before the text columns are sized
    TState FState = TState::Head;
    size_t FBase = 0;     // where the window begins in the packet
    size_t FExpected = 0; // the packet's size when known, else 0
    bool FFinal = true;
    uint32_t FRows = 0; // announced by the header
    // Rows taken out of the packet as they were handed on (Rows), and the rows the packet held
    // when the last Advance returned: the columns' row indexes begin at FTaken in the packet.
    uint32_t FTaken = 0;
    uint32_t FHeld = 0;
    bool FRowsChecked = false;
    size_t FMinRow = 0;    // the status byte and the null bits
    size_t FRowsStart = 0; // where the rows begin in the packet
    const unsigned char* FWindow = nullptr;
    size_t FWindowSize = 0;
    size_t FPos = 0;
    std::shared_ptr<TDataPacket> FPacket;
    std::vector<TBinField> FFields;
    std::vector<TColumnWriter> FWriters; // one a field, open while a batch of rows is read
    // The fields from the first one on that have a plain form, and the loop that reads rows of
    // them (while their values read) in a batch whose rows are within the limits.
    std::vector<plain::TStep> FPlain;
    plain::TRowsReader FRowsReader = nullptr;
    uint64_t FTextBytes = 0; // text in all columns, the current row's included
    std::u16string FWide;
};

} // namespace packet::binary
