// DecodeBinaryPacket: the binary form of the data packet. Every count and length is checked
// against the end of the buffer before anything is read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/SysUtils.h"
#include "platform/packet/BinaryPlainRows.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketBcd.h"
#include "platform/packet/PacketError.h"
#include "platform/packet/PacketFieldTypes.h"
#include "platform/packet/PacketParams.h"
#include "platform/packet/PacketReaders.h"

using namespace packet;

namespace {

AnsiString bytes(size_t count) {
    return count == 1 ? AnsiString("1 byte") : IntToStr(static_cast<int64_t>(count)) + " bytes";
}

constexpr unsigned char kMagic[4] = {0x96, 0x19, 0xE0, 0xBD};
constexpr size_t kHeaderSize = 24;
using plain::kFirstDay;
using plain::kLastDay;
constexpr uint32_t kPropDataOffset = 2; // the header's data offset is valid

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
    std::shared_ptr<const TDataPacket> Result() override { return p; }

private:
    enum class TState : uint8_t { Head, Rows, Tail, Done };
    // The header and the metadata; the position is then at the first row.
    void readHead();
    // No more rows announced than the bytes of the rows could hold.
    void checkRowCount(size_t rowBytes);
    [[noreturn]] void fail(const AnsiString& what, size_t at) const {
        ThrowPacketError(what + " (byte " + IntToStr(static_cast<int64_t>(FBase + at)) + ")");
    }
    // What lies past the window: an error at the end, else wait for more.
    void beyondEnd() const {
        if (!FFinal) throw TNeedMore{};
    }
    [[noreturn]] void truncated(size_t count, const AnsiString& what) const {
        beyondEnd();
        const size_t missing = count - (n - pos);
        fail(AnsiString("fim inesperado dos dados: ") +
                 (missing == 1 ? "falta 1 byte" : "faltam " + bytes(missing)) + " para " + what,
             pos);
    }
    void need(size_t count, const AnsiString& what) const {
        if (n - pos < count) truncated(count, what);
    }
    // Little-endian loads; the fixed sizes compile to single loads.
    uint32_t le16(size_t at) const { return plain::load16(b + at); }
    uint32_t le32(size_t at) const { return plain::load32(b + at); }
    uint64_t le64(size_t at) const { return plain::load64(b + at); }
    uint64_t le(size_t at, size_t size) const {
        switch (size) {
        case 1:
            return b[at];
        case 2:
            return le16(at);
        case 4:
            return le32(at);
        case 8:
            return le64(at);
        default: {
            uint64_t u = 0;
            for (size_t i = size; i-- > 0;)
                u = (u << 8) | b[at + i];
            return u;
        }
        }
    }
    uint32_t u8(const AnsiString& what) {
        need(1, what);
        return b[pos++];
    }
    uint32_t u16(const AnsiString& what) {
        need(2, what);
        pos += 2;
        return static_cast<uint32_t>(le(pos - 2, 2));
    }
    uint32_t u32(const AnsiString& what) {
        need(4, what);
        pos += 4;
        return static_cast<uint32_t>(le(pos - 4, 4));
    }
    std::string_view take(size_t count, const AnsiString& what) {
        need(count, what);
        pos += count;
        return {reinterpret_cast<const char*>(b + pos - count), count};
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
        fail(why + " no campo " + p->Fields[static_cast<size_t>(field)].Name + " do registro " +
                 IntToStr(int64_t(row) + 1),
             at);
    }
    AnsiString valueOf(int field, uint32_t row) const {
        return "o valor do campo " + p->Fields[static_cast<size_t>(field)].Name + " do registro " +
               IntToStr(int64_t(row) + 1);
    }

    TPacketLimits FLimits;
    static constexpr uint32_t kSampleRows = 256; // rows read before the text columns are sized
    TState FState = TState::Head;
    size_t FBase = 0;     // where the window begins in the packet
    size_t FExpected = 0; // the packet's size when known, else 0
    bool FFinal = true;
    uint32_t FRows = 0; // announced by the header
    bool FRowsChecked = false;
    size_t FMinRow = 0;    // the status byte and the null bits
    size_t FRowsStart = 0; // where the rows begin in the packet
    const unsigned char* b = nullptr;
    size_t n = 0;
    size_t pos = 0;
    std::shared_ptr<TDataPacket> p;
    std::vector<TBinField> fields;
    std::vector<TColumnWriter> FWriters; // one a field, open while a batch of rows is read
    // The fields from the first one on that have a plain form, and the loop that reads rows of
    // them (while their values read) in a batch whose rows are within the limits.
    std::vector<plain::TStep> FPlain;
    plain::TRowsReader FRowsReader = nullptr;
    uint64_t FTextBytes = 0; // text in all columns, the current row's included
    std::u16string wide;
};

size_t TBinaryPacketReader::Advance(std::string_view window, size_t offset, bool final, size_t expected) {
    b = reinterpret_cast<const unsigned char*>(window.data());
    n = window.size();
    pos = 0;
    FBase = offset;
    FFinal = final;
    FExpected = expected;
    if (FState == TState::Head) {
        // Until the rows begin nothing is dropped: on a cut the head is read again from its start.
        try {
            p = std::make_shared<TDataPacket>();
            p->SetLimits(FLimits);
            fields.clear();
            FWriters.clear();
            readHead();
        } catch (const TNeedMore&) {
            return 0;
        }
        FState = TState::Rows;
    }
    if (FState == TState::Rows) {
        if (final && !FRowsChecked) checkRowCount(FBase + n - FRowsStart);
        readRows();
        if (p->RowCount() == FRows) FState = TState::Tail;
    }
    if (FState == TState::Tail && final) {
        if (pos != n) fail(bytes(n - pos) + " a mais depois do \xFAltimo registro", pos);
        FState = TState::Done;
    }
    return pos;
}

void TBinaryPacketReader::checkRowCount(size_t rowBytes) {
    FRowsChecked = true;
    if (FRows > rowBytes / FMinRow)
        fail("o cabe\xE7\xE1lho anuncia " + IntToStr(FRows) + " registros, mais do que cabem nos " +
                 IntToStr(static_cast<int64_t>(rowBytes)) + " bytes restantes",
             14 - FBase);
}

void TBinaryPacketReader::readHead() {
    if (n < kHeaderSize) {
        beyondEnd();
        fail("cabe\xE7\xE1lho bin\xE1rio incompleto: " + IntToStr(static_cast<int64_t>(n)) +
                 " bytes, s\xE3o necess\xE1rios 24",
             0);
    }
    if (std::memcmp(b, kMagic, 4) != 0) fail("assinatura do pacote bin\xE1rio inv\xE1lida", 0);
    const uint32_t major = static_cast<uint32_t>(le(4, 2));
    if (major < 1 || major > 2)
        fail("vers\xE3o " + IntToStr(major) + " do pacote bin\xE1rio n\xE3o suportada", 4);
    const uint32_t headerSize = static_cast<uint32_t>(le(8, 4));
    if (headerSize > n && headerSize >= kHeaderSize) beyondEnd();
    if (headerSize < kHeaderSize || headerSize > n)
        fail("tamanho de cabe\xE7\xE1lho inv\xE1lido (" + IntToStr(headerSize) + ")", 8);
    const uint32_t columns = static_cast<uint32_t>(le(12, 2));
    const uint32_t rows = static_cast<uint32_t>(le(14, 4));
    const uint32_t properties = static_cast<uint32_t>(le(18, 4));
    const uint32_t dataOffset = static_cast<uint32_t>(le(22, 2));
    pos = headerSize;

    for (uint32_t i = 0; i < columns; ++i)
        readField(static_cast<int>(i));
    const uint32_t packetParams = u16("o n\xFAmero de par\xE2metros do pacote");
    for (uint32_t i = 0; i < packetParams; ++i) {
        TRawParam rp = readParam("do pacote");
        if (!IsChangeLogParam(rp.Name))
            p->Params.push_back({AnsiString(rp.Name), rp.Type, AnsiString(rp.Value)});
    }
    if (properties & kPropDataOffset) {
        if (dataOffset > n && dataOffset >= pos) beyondEnd();
        if (dataOffset < pos || dataOffset > n)
            fail("o deslocamento dos registros (" + IntToStr(dataOffset) +
                     ") n\xE3o cabe no pacote, cujos "
                     "metadados terminam no byte " +
                     IntToStr(static_cast<int64_t>(pos)),
                 22);
        pos = dataOffset;
    }

    // Every row takes at least its status byte and its null bits: no more rows than that fit
    // (known here when the whole packet is in; else its end tells).
    FMinRow = 1 + (columns + 3) / 4;
    FPlain.clear();
    for (uint32_t k = 0; k < columns && fields[k].Fast != TFastKind::None; ++k)
        FPlain.push_back({fields[k].Fast, &FWriters[k]});
    FRowsReader = plain::ChooseRowsReader(FPlain, columns);
    FRows = rows;
    if (FFinal) checkRowCount(n - pos);
    FRowsStart = FBase + pos;
    uint64_t room = rows;
    if (FExpected > FRowsStart) room = std::min<uint64_t>(room, (FExpected - FRowsStart) / FMinRow);
    p->Reserve(static_cast<uint32_t>(room));
}

// The rows that the window holds whole, in batches: every batch of rows is written into room
// made in the columns for it.
void TBinaryPacketReader::readRows() {
    while (p->RowCount() < FRows) {
        if (p->RowCount() == kSampleRows) reserveText(kSampleRows);
        if (!readBatch(batchEnd())) return; // the window ends inside a row
    }
}

// Where the next batch of rows ends: at the sample of the first rows, and within the rows that
// the window and the limits have room for (one row past the limits: it is read, then refused).
uint32_t TBinaryPacketReader::batchEnd() const {
    const uint32_t from = p->RowCount();
    uint64_t last = FRows;
    if (from < kSampleRows) last = std::min<uint64_t>(last, kSampleRows);
    last = std::min<uint64_t>(last, from + (n - pos) / FMinRow + 1);
    last = std::min<uint64_t>(last, std::max<uint64_t>(p->RowsWithinLimits(FRows), from + 1));
    return static_cast<uint32_t>(last);
}

// The rows up to last, with a local cursor: the common value forms are read here, the others by
// readValue. False when the window ends inside a row, which is then read again when more has come.
bool TBinaryPacketReader::readBatch(uint32_t last) {
    const uint32_t first = p->RowCount();
    const uint32_t columns = static_cast<uint32_t>(fields.size());
    for (uint32_t k = 0; k < columns; ++k)
        FWriters[k].Open(p->Column(static_cast<int>(k)), last - first);
    FTextBytes = p->TextBytes();
    // A batch whose rows stay within the limits even if all of the window were their text (no
    // value's text is longer than its bytes) needs no check per row.
    const bool checked = !p->WithinLimits(last, FTextBytes + (n - pos));
    const bool plain = !checked && !FPlain.empty();
    const size_t minRow = FMinRow;
    const unsigned char* const end = b + n;
    const unsigned char* q = b + pos;
    const unsigned char* rowStart = q;
    uint32_t r = first;
    bool whole = true;
    try {
        for (; r < last; ++r) {
            uint32_t k = 0;
            bool inRow = false;
            if (plain) {
                const plain::TStop stop = FRowsReader(FPlain.data(), static_cast<uint32_t>(FPlain.size()),
                                                      columns, q, end, r, last);
                r = stop.Row;
                q = stop.At;
                if (r == last) break;
                rowStart = stop.RowStart;
                k = stop.Field;
                inRow = stop.InRow();
            }
            if (!inRow) {
                rowStart = q;
                if (static_cast<size_t>(end - q) < minRow) {
                    pos = static_cast<size_t>(q - b);
                    truncated(minRow, "o in\xED"
                                      "cio do registro " +
                                          IntToStr(int64_t(r) + 1));
                }
                q += minRow;
            }
            const unsigned char* blank = rowStart + 1; // the status byte is not needed for a plain result
            for (; k < columns; ++k) {
                TColumnWriter& c = FWriters[k];
                if (plain::IsNull(blank, k)) {
                    c.SetNull(r); // null, or unchanged in a delta
                    continue;
                }
                if (plain::ReadAnyValue(fields[k].Fast, c, q, end, r, FTextBytes)) continue;
                // Every other form, and every fault (with its message), through the general path.
                pos = static_cast<size_t>(q - b);
                readValue(static_cast<int>(k), r);
                q = b + pos;
            }
            if (checked) p->CheckRowLimits(uint64_t{r} + 1, FTextBytes);
        }
    } catch (const TNeedMore&) {
        q = rowStart;
        whole = false;
    } catch (...) {
        closeBatch(r);
        throw;
    }
    closeBatch(r);
    pos = static_cast<size_t>(q - b);
    return whole;
}

// The rows below rows are the packet's; the values of a row cut off are dropped.
void TBinaryPacketReader::closeBatch(uint32_t rows) {
    for (size_t k = 0; k < fields.size(); ++k)
        FWriters[k].Close(rows);
    p->CommitRows(rows);
}

// Sizes the text columns for the whole packet from their share of the rows read so far; the
// estimate never passes the bytes that the rows occupy.
void TBinaryPacketReader::reserveText(uint32_t sampleRows) {
    const size_t at = FBase + pos;
    if (FExpected <= at) return; // the size is not known
    const double consumed = double(at - FRowsStart), all = double(FExpected - FRowsStart);
    if (consumed <= 0) return;
    for (int k = 0; k < p->FieldCount(); ++k) {
        TColumn& c = p->Column(k);
        if (c.Storage() != TStorage::Text) continue;
        size_t text = 0;
        for (uint32_t r = 0; r < sampleRows; ++r)
            text += c.Text(r).size();
        c.Reserve(0, static_cast<size_t>(double(text) / consumed * all * 1.02));
    }
}

TRawParam TBinaryPacketReader::readParam(const AnsiString& owner) {
    const size_t at = pos;
    TRawParam rp;
    const AnsiString what = "um par\xE2metro " + owner;
    rp.Name = take(u8(what), what);
    rp.Type = u32(what);
    const uint32_t size = SizeOf(rp.Type);
    const AnsiString valueWhat = "o valor do par\xE2metro " + AnsiString(rp.Name);
    if (rp.Type & kVarying) {
        if (size != 1 && size != 2 && size != 4)
            fail("prefixo de tamanho inv\xE1lido no par\xE2metro " + AnsiString(rp.Name), at);
        need(size, valueWhat);
        const uint64_t len = le(pos, size);
        pos += size;
        if (len > n - pos) beyondEnd();
        if (len > n - pos)
            fail("o tamanho " + IntToStr(static_cast<int64_t>(len)) + " do par\xE2metro " +
                     AnsiString(rp.Name) + " passa do fim dos dados",
                 at);
        rp.Value = take(static_cast<size_t>(len), valueWhat);
    } else if (rp.Type & kArray) {
        const uint64_t count = u32(valueWhat);
        const uint64_t total = count * size;
        if (total > n - pos) beyondEnd();
        if (total > n - pos)
            fail("a matriz de " + IntToStr(static_cast<int64_t>(count)) + " elementos do par\xE2metro " +
                     AnsiString(rp.Name) + " passa do fim dos dados",
                 at);
        rp.Value = take(static_cast<size_t>(total), valueWhat);
    } else {
        rp.Value = take(size, valueWhat);
    }
    return rp;
}

void TBinaryPacketReader::readField(int index) {
    const size_t at = pos;
    const AnsiString what = "a descri\xE7\xE3o do campo " + IntToStr(index + 1);
    TFieldDesc desc;
    desc.Name = take(u8(what), what);
    const uint32_t type = u32(what);
    desc.Attributes = static_cast<uint16_t>(u16(what));
    TTypeParams tp = readTypeParams(desc, u16(what), at);
    if (type & (kComposite | kArray | kEmbeddedTable))
        fail("o campo " + desc.Name +
                 " \xE9 composto, uma matriz ou uma tabela aninhada, o que n\xE3o \xE9 suportado",
             at);
    TBinField f;
    f.Size = SizeOf(type);
    f.Varying = (type & kVarying) != 0;
    describeType(CodeOf(type), tp, desc, f, at);
    if (tp.Width >= 0) desc.Size = static_cast<int32_t>(tp.Width);
    f.Fast = fastKindOf(f);
    p->AddField(std::move(desc));
    fields.push_back(f);
    FWriters.emplace_back();
}

// WIDTH, DECIMALS and SUBTYPE of a field, taken out of its parameters; the others stay with it.
TBinaryPacketReader::TTypeParams TBinaryPacketReader::readTypeParams(TFieldDesc& desc, uint32_t count,
                                                                     size_t at) {
    TTypeParams tp;
    for (uint32_t i = 0; i < count; ++i) {
        TRawParam rp = readParam("do campo " + desc.Name);
        if (SameText(rp.Name, "WIDTH") || SameText(rp.Name, "DECIMALS")) {
            int64_t v;
            if (!ParamInteger(rp.Type, rp.Value, v) || v < 0 || v > std::numeric_limits<int32_t>::max())
                fail("par\xE2metro " + AnsiString(rp.Name) + " inv\xE1lido no campo " + desc.Name, at);
            (SameText(rp.Name, "WIDTH") ? tp.Width : tp.Decimals) = v;
        } else if (SameText(rp.Name, "SUBTYPE")) {
            auto text = ParamText(rp.Type, rp.Value);
            if (!text) fail("par\xE2metro SUBTYPE inv\xE1lido no campo " + desc.Name, at);
            tp.SubType = *text;
        } else {
            desc.Params.push_back({AnsiString(rp.Name), rp.Type, AnsiString(rp.Value)});
        }
    }
    return tp;
}

// The field's type from its type code, size and parameters, and how its values are read.
void TBinaryPacketReader::describeType(uint8_t code, TTypeParams& tp, TFieldDesc& desc, TBinField& f,
                                       size_t at) const {
    const uint32_t size = f.Size;
    const bool varying = f.Varying;
    auto badType = [&]() {
        fail("tipo " + IntToStr(code) + " com tamanho " + IntToStr(size) + (varying ? " vari\xE1vel" : "") +
                 " inv\xE1lido no campo " + desc.Name,
             at);
    };
    auto fixedOf = [&](std::initializer_list<uint32_t> sizes) {
        if (varying || std::find(sizes.begin(), sizes.end(), size) == sizes.end()) badType();
    };
    auto prefixOk = [&]() { return size == 1 || size == 2 || size == 4; };
    auto fixed = [&](std::initializer_list<uint32_t> sizes, TBinKind kind, TFieldType type) {
        fixedOf(sizes);
        f.Kind = kind;
        desc.DataType = type;
    };
    switch (code) {
    case tcInt:
        fixed({1, 2, 4, 8}, TBinKind::SInt,
              size <= 2   ? ftSmallint
              : size == 4 ? (SameText(tp.SubType, "Autoinc") ? ftAutoInc : ftInteger)
                          : ftLargeint);
        return;
    case tcUInt:
        fixed({1, 2, 4, 8}, TBinKind::UInt, size <= 2 ? ftWord : ftLargeint);
        return;
    case tcBool:
        fixed({1, 2, 4, 8}, TBinKind::Bool, ftBoolean);
        return;
    case tcFloat:
        fixed({4, 8}, size == 8 ? TBinKind::Float8 : TBinKind::Float4,
              size == 8 && SameText(tp.SubType, "Money") ? ftCurrency : ftFloat);
        return;
    case tcBcd:
    case tcFmtBcd:
        if (varying) badType();
        f.Kind = TBinKind::Bcd;
        f.Size = kBcdBytes;
        desc.DataType = code == tcBcd ? ftBCD : ftFMTBcd;
        if (tp.Decimals > 18) fail("DECIMALS maior que 18 no campo " + desc.Name, at);
        desc.Precision = tp.Width > 0 ? static_cast<int32_t>(tp.Width) : 0;
        desc.Scale = f.Scale = tp.Decimals > 0 ? static_cast<int32_t>(tp.Decimals) : 0;
        tp.Width = -1;
        return;
    case tcDate:
        fixed({4}, TBinKind::Date, ftDate);
        return;
    case tcTime:
        fixed({4}, TBinKind::Time, ftTime);
        return;
    case tcDateTime:
        fixed({8}, TBinKind::DateTime, ftDateTime);
        return;
    case tcTimeStamp:
        fixed({16}, TBinKind::TimeStamp, ftTimeStamp);
        return;
    case tcText:
    case tcWideText:
        if (varying && !prefixOk()) badType();
        f.Kind = code == tcText ? TBinKind::Text : TBinKind::WideText;
        desc.DataType = code == tcWideText                  ? ftWideString
                        : SameText(tp.SubType, "FixedChar") ? ftFixedChar
                        : SameText(tp.SubType, "Guid")      ? ftGuid
                                                            : ftString;
        if (!varying && tp.Width < 0) desc.Size = static_cast<int32_t>(code == tcText ? size : size / 2);
        return;
    default:
        // Bytes, and any other type whose values can be stepped over: kept as bytes.
        if (varying && !prefixOk()) badType();
        f.Kind = TBinKind::Bytes;
        if (!varying)
            desc.DataType = ftBytes;
        else if (code == tcBytes && (!tp.SubType.empty() || size == 4))
            desc.DataType = BlobTypeOfSubType(tp.SubType);
        else
            desc.DataType = ftVarBytes;
        if (!varying && tp.Width < 0) desc.Size = static_cast<int32_t>(size);
        return;
    }
}

// The common value forms that the row loop reads inline.
TFastKind TBinaryPacketReader::fastKindOf(const TBinField& f) {
    switch (f.Kind) {
    case TBinKind::SInt:
        return f.Size == 2   ? TFastKind::Int16
               : f.Size == 4 ? TFastKind::Int32
               : f.Size == 8 ? TFastKind::Int64
                             : TFastKind::None;
    case TBinKind::Date:
        return TFastKind::Date;
    case TBinKind::Time:
        return TFastKind::Time;
    case TBinKind::Float8:
        return TFastKind::Float8;
    case TBinKind::Text:
    case TBinKind::Bytes:
        if (!f.Varying) return TFastKind::None;
        return f.Size == 1 ? TFastKind::Var1 : f.Size == 2 ? TFastKind::Var2 : TFastKind::Var4;
    default:
        return TFastKind::None;
    }
}

void TBinaryPacketReader::readValue(int k, uint32_t row) {
    const TBinField& f = fields[static_cast<size_t>(k)];
    TColumnWriter& c = FWriters[static_cast<size_t>(k)];
    // Fixed-size values: one check for the whole value.
    if (!f.Varying && n - pos < f.Size) truncated(f.Size, valueOf(k, row));
    switch (f.Kind) {
    case TBinKind::SInt:
    case TBinKind::UInt:
    case TBinKind::Bool:
    case TBinKind::Float8:
    case TBinKind::Float4:
    case TBinKind::Bcd:
        readNumber(f, c, k, row);
        return;
    case TBinKind::Date:
    case TBinKind::Time:
    case TBinKind::DateTime:
    case TBinKind::TimeStamp:
        readTemporal(f, c, k, row);
        return;
    case TBinKind::Text:
    case TBinKind::WideText:
    case TBinKind::Bytes:
        readText(f, c, k, row);
        return;
    }
}

void TBinaryPacketReader::readNumber(const TBinField& f, TColumnWriter& c, int k, uint32_t row) {
    const size_t at = pos;
    switch (f.Kind) {
    case TBinKind::SInt: {
        const unsigned shift = 64 - 8 * f.Size;
        const int64_t v = static_cast<int64_t>(le(pos, f.Size) << shift) >> shift;
        if (f.Size <= 4)
            c.SetInt32(row, static_cast<int32_t>(v));
        else
            c.SetInt64(row, v);
        break;
    }
    case TBinKind::UInt: {
        const uint64_t v = le(pos, f.Size);
        if (f.Size <= 2)
            c.SetInt32(row, static_cast<int32_t>(v));
        else if (v > uint64_t(INT64_MAX))
            badValue(k, row, "valor fora do intervalo", at);
        else
            c.SetInt64(row, static_cast<int64_t>(v));
        break;
    }
    case TBinKind::Bool:
        c.SetInt32(row, le(pos, f.Size) != 0 ? 1 : 0);
        break;
    case TBinKind::Float8: {
        const uint64_t bits = le(pos, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        c.SetFloat64(row, d);
        break;
    }
    case TBinKind::Float4: {
        const uint32_t bits = static_cast<uint32_t>(le(pos, 4));
        float v;
        std::memcpy(&v, &bits, 4);
        c.SetFloat64(row, v);
        break;
    }
    case TBinKind::Bcd: {
        int64_t v = 0;
        switch (DecodeBcd(b + pos, f.Scale, v)) {
        case TBcdDecode::Ok:
            break;
        case TBcdDecode::Malformed:
            badValue(k, row, "decimal BCD malformado", at);
        case TBcdDecode::TooManyDecimals:
            badValue(k, row, "mais de " + IntToStr(f.Scale) + " casas decimais", at);
        case TBcdDecode::Overflow:
            badValue(k, row, "valor fora do intervalo", at);
        }
        c.SetInt64(row, v);
        break;
    }
    default:
        return;
    }
    pos += f.Size;
}

void TBinaryPacketReader::readTemporal(const TBinField& f, TColumnWriter& c, int k, uint32_t row) {
    const size_t at = pos;
    switch (f.Kind) {
    case TBinKind::Date: {
        const int32_t day = static_cast<int32_t>(static_cast<uint32_t>(le(pos, 4)));
        if (day < kFirstDay || day > kLastDay) badValue(k, row, "data fora do intervalo", at);
        c.SetInt32(row, day - kDateDelta);
        break;
    }
    case TBinKind::Time: {
        const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(le(pos, 4)));
        if (ms < 0 || ms >= kMsPerDay) badValue(k, row, "hora fora do intervalo", at);
        c.SetInt32(row, ms);
        break;
    }
    case TBinKind::DateTime: {
        const uint64_t bits = le(pos, 8);
        double ms;
        std::memcpy(&ms, &bits, 8);
        const double first = double(kFirstDay) * kMsPerDay, end = (double(kLastDay) + 1) * kMsPerDay;
        if (!(ms >= first && ms < end)) badValue(k, row, "data e hora fora do intervalo", at);
        const int64_t total = std::min<int64_t>(std::llround(ms), int64_t(kLastDay + 1) * kMsPerDay - 1);
        const int32_t day = static_cast<int32_t>(total / kMsPerDay);
        const int32_t msOfDay = static_cast<int32_t>(total % kMsPerDay);
        c.SetFloat64(row, DaysMsToDateTime(day - kDateDelta, msOfDay));
        break;
    }
    case TBinKind::TimeStamp: {
        const int y = static_cast<int16_t>(le(pos, 2));
        const int mo = static_cast<int>(le(pos + 2, 2)), d = static_cast<int>(le(pos + 4, 2));
        const int h = static_cast<int>(le(pos + 6, 2)), mi = static_cast<int>(le(pos + 8, 2));
        const int s = static_cast<int>(le(pos + 10, 2));
        const uint32_t ms = static_cast<uint32_t>(le(pos + 12, 4));
        TDateTime date;
        if (!TryEncodeDate(y, mo, d, date) || h > 23 || mi > 59 || s > 59 || ms > 999)
            badValue(k, row, "carimbo de data e hora inv\xE1lido", at);
        c.SetFloat64(row,
                     DaysMsToDateTime(static_cast<int32_t>(date), ((h * 60 + mi) * 60 + s) * 1000 + int(ms)));
        break;
    }
    default:
        return;
    }
    pos += f.Size;
}

void TBinaryPacketReader::readText(const TBinField& f, TColumnWriter& c, int k, uint32_t row) {
    const size_t at = pos;
    std::string_view v;
    if (f.Varying) {
        if (n - pos < f.Size) truncated(f.Size, valueOf(k, row));
        const uint64_t len = le(pos, f.Size);
        pos += f.Size;
        if (len > n - pos) beyondEnd();
        if (len > n - pos) {
            pos = at;
            badValue(k, row,
                     "o tamanho " + IntToStr(static_cast<int64_t>(len)) + " passa do fim dos dados (restam " +
                         IntToStr(static_cast<int64_t>(n - at - f.Size)) + " bytes)",
                     at);
        }
        v = std::string_view(reinterpret_cast<const char*>(b + pos), static_cast<size_t>(len));
        pos += static_cast<size_t>(len);
    } else {
        v = std::string_view(reinterpret_cast<const char*>(b + pos), f.Size);
        pos += f.Size;
    }
    if (f.Kind == TBinKind::Text) {
        if (!f.Varying) v = v.substr(0, v.find('\0'));
        setText(c, row, v);
    } else if (f.Kind == TBinKind::WideText) {
        if (v.size() % 2 != 0) badValue(k, row, "texto UTF-16 com n\xFAmero \xEDmpar de bytes", at);
        wide.clear();
        for (size_t i = 0; i < v.size(); i += 2) {
            const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(v[i]) |
                                                     static_cast<unsigned char>(v[i + 1]) << 8);
            if (!f.Varying && u == 0) break;
            wide.push_back(u);
        }
        setText(c, row, cp1252::fromUtf16(wide));
    } else {
        setText(c, row, v);
    }
}

} // namespace

bool IsBinaryPacket(const std::string& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

std::unique_ptr<IPacketReader> packet::MakeBinaryReader(const TPacketLimits& limits) {
    return std::make_unique<TBinaryPacketReader>(limits);
}

std::shared_ptr<const TDataPacket> packet::ReadBinaryPacket(const std::string& bytes,
                                                            const TPacketLimits& limits) {
    try {
        TBinaryPacketReader reader(limits);
        reader.Advance(bytes, 0, true, bytes.size());
        return reader.Result();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory(bytes.size());
    }
}

std::shared_ptr<const TDataPacket> DecodeBinaryPacket(const std::string& bytes) {
    return packet::ReadBinaryPacket(bytes, TPacketLimits::ForReplies());
}
