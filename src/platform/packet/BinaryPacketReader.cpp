// DecodeBinaryPacket: the binary form of the data packet. Every count and length is checked
// against the end of the buffer before anything is read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/SysUtils.h"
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
constexpr int32_t kFirstDay = 1;        // 0001-01-01
constexpr int32_t kLastDay = 3652059;   // 9999-12-31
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
enum class TFastKind : uint8_t { None, Int16, Int32, Int64, Date, Time, Float8, Var1, Var2, Var4 };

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

class TBinaryPacketReader {
public:
    TBinaryPacketReader(std::string_view bytes, const TPacketLimits& limits)
        : b(reinterpret_cast<const unsigned char*>(bytes.data())), n(bytes.size()) {
        p->SetLimits(limits);
    }
    std::shared_ptr<const TDataPacket> Read();

private:
    [[noreturn]] void fail(const AnsiString& what, size_t at) const {
        ThrowPacketError(what + " (byte " + IntToStr(static_cast<int64_t>(at)) + ")");
    }
    [[noreturn]] void truncated(size_t count, const AnsiString& what) const {
        const size_t missing = count - (n - pos);
        fail(AnsiString("fim inesperado dos dados: ") +
                 (missing == 1 ? "falta 1 byte" : "faltam " + bytes(missing)) + " para " + what,
             pos);
    }
    void need(size_t count, const AnsiString& what) const {
        if (n - pos < count) truncated(count, what);
    }
    // Little-endian loads; the fixed sizes compile to single loads.
    uint32_t le16(size_t at) const { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
    uint32_t le32(size_t at) const { return le16(at) | le16(at + 2) << 16; }
    uint64_t le64(size_t at) const { return uint64_t(le32(at)) | uint64_t(le32(at + 4)) << 32; }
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
    void reserveText(size_t rowsStart, uint32_t sampleRows);
    void readField(int index);
    void readRows(uint32_t rows, size_t minRow);
    void readValue(int field, uint32_t row);
    [[noreturn]] void badValue(int field, uint32_t row, const AnsiString& why, size_t at) const {
        fail(why + " no campo " + p->Fields[static_cast<size_t>(field)].Name + " do registro " +
                 IntToStr(int64_t(row) + 1),
             at);
    }
    AnsiString valueOf(int field, uint32_t row) const {
        return "o valor do campo " + p->Fields[static_cast<size_t>(field)].Name + " do registro " +
               IntToStr(int64_t(row) + 1);
    }

    const unsigned char* b;
    size_t n;
    size_t pos = 0;
    std::shared_ptr<TDataPacket> p = std::make_shared<TDataPacket>();
    std::vector<TBinField> fields;
    std::u16string wide;
};

std::shared_ptr<const TDataPacket> TBinaryPacketReader::Read() {
    if (n < kHeaderSize)
        fail("cabe\xE7\xE1lho bin\xE1rio incompleto: " + IntToStr(static_cast<int64_t>(n)) +
                 " bytes, s\xE3o necess\xE1rios 24",
             0);
    if (std::memcmp(b, kMagic, 4) != 0) fail("assinatura do pacote bin\xE1rio inv\xE1lida", 0);
    const uint32_t major = static_cast<uint32_t>(le(4, 2));
    if (major < 1 || major > 2)
        fail("vers\xE3o " + IntToStr(major) + " do pacote bin\xE1rio n\xE3o suportada", 4);
    const uint32_t headerSize = static_cast<uint32_t>(le(8, 4));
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
        if (dataOffset < pos || dataOffset > n)
            fail("o deslocamento dos registros (" + IntToStr(dataOffset) +
                     ") n\xE3o cabe no pacote, cujos "
                     "metadados terminam no byte " +
                     IntToStr(static_cast<int64_t>(pos)),
                 22);
        pos = dataOffset;
    }

    // Every row takes at least its status byte and its null bits: no more rows than that fit.
    const size_t blankBytes = (columns + 3) / 4;
    const size_t minRow = 1 + blankBytes;
    if (rows > (n - pos) / minRow)
        fail("o cabe\xE7\xE1lho anuncia " + IntToStr(rows) + " registros, mais do que cabem nos " +
                 IntToStr(static_cast<int64_t>(n - pos)) + " bytes restantes",
             14);
    p->Reserve(rows);
    readRows(rows, minRow);
    if (pos != n) fail(bytes(n - pos) + " a mais depois do \xFAltimo registro", pos);
    return p;
}

// The rows, with a local cursor: the common value forms are read here, the others by readValue.
void TBinaryPacketReader::readRows(uint32_t rows, size_t minRow) {
    const size_t rowsStart = pos;
    constexpr uint32_t kSampleRows = 256;
    const uint32_t columns = static_cast<uint32_t>(fields.size());
    std::vector<TColumn*> cols;
    for (int k = 0; k < p->FieldCount(); ++k)
        cols.push_back(&p->Column(k));
    const unsigned char* const end = b + n;
    const unsigned char* q = b + pos;
    auto load16 = [](const unsigned char* x) { return uint32_t(x[0]) | uint32_t(x[1]) << 8; };
    auto load32 = [&](const unsigned char* x) { return load16(x) | load16(x + 2) << 16; };
    auto load64 = [&](const unsigned char* x) { return uint64_t(load32(x)) | uint64_t(load32(x + 4)) << 32; };
    for (uint32_t r = 0; r < rows; ++r) {
        if (r == kSampleRows) {
            pos = static_cast<size_t>(q - b);
            reserveText(rowsStart, kSampleRows);
        }
        if (static_cast<size_t>(end - q) < minRow) {
            pos = static_cast<size_t>(q - b);
            truncated(minRow, "o in\xED"
                              "cio do registro " +
                                  IntToStr(int64_t(r) + 1));
        }
        const unsigned char* blank = q + 1; // the status byte is not needed for a plain result
        q += minRow;
        for (uint32_t k = 0; k < columns; ++k) {
            TColumn& c = *cols[k];
            if ((blank[k / 4] >> ((k % 4) * 2)) & 3) {
                c.AppendNull(); // null, or unchanged in a delta
                continue;
            }
            const TBinField& f = fields[k];
            const size_t left = static_cast<size_t>(end - q);
            size_t len;
            switch (f.Fast) {
            case TFastKind::Int16:
                if (left < 2) break;
                c.AppendInt32(static_cast<int16_t>(load16(q)));
                q += 2;
                continue;
            case TFastKind::Int32:
                if (left < 4) break;
                c.AppendInt32(static_cast<int32_t>(load32(q)));
                q += 4;
                continue;
            case TFastKind::Int64:
                if (left < 8) break;
                c.AppendInt64(static_cast<int64_t>(load64(q)));
                q += 8;
                continue;
            case TFastKind::Date: {
                if (left < 4) break;
                const int32_t day = static_cast<int32_t>(load32(q));
                if (day < kFirstDay || day > kLastDay) break;
                c.AppendInt32(day - kDateDelta);
                q += 4;
                continue;
            }
            case TFastKind::Time: {
                if (left < 4) break;
                const int32_t ms = static_cast<int32_t>(load32(q));
                if (ms < 0 || ms >= kMsPerDay) break;
                c.AppendInt32(ms);
                q += 4;
                continue;
            }
            case TFastKind::Float8: {
                if (left < 8) break;
                const uint64_t bits = load64(q);
                double d;
                std::memcpy(&d, &bits, 8);
                c.AppendFloat64(d);
                q += 8;
                continue;
            }
            case TFastKind::Var1:
                if (left < 1 || (len = q[0]) > left - 1) break;
                c.AppendText({reinterpret_cast<const char*>(q + 1), len});
                q += 1 + len;
                continue;
            case TFastKind::Var2:
                if (left < 2 || (len = load16(q)) > left - 2) break;
                c.AppendText({reinterpret_cast<const char*>(q + 2), len});
                q += 2 + len;
                continue;
            case TFastKind::Var4:
                if (left < 4 || (len = load32(q)) > left - 4) break;
                c.AppendText({reinterpret_cast<const char*>(q + 4), len});
                q += 4 + len;
                continue;
            case TFastKind::None:
                break;
            }
            // Every other form, and every fault (with its message), through the general path.
            pos = static_cast<size_t>(q - b);
            readValue(static_cast<int>(k), r);
            q = b + pos;
        }
        p->CommitRow();
    }
    pos = static_cast<size_t>(q - b);
}

// Sizes the text columns for the whole packet from their share of the rows read so far; the
// estimate never passes the bytes that the rows occupy.
void TBinaryPacketReader::reserveText(size_t rowsStart, uint32_t sampleRows) {
    const double consumed = double(pos - rowsStart), all = double(n - rowsStart);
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
        if (len > n - pos)
            fail("o tamanho " + IntToStr(static_cast<int64_t>(len)) + " do par\xE2metro " +
                     AnsiString(rp.Name) + " passa do fim dos dados",
                 at);
        rp.Value = take(static_cast<size_t>(len), valueWhat);
    } else if (rp.Type & kArray) {
        const uint64_t count = u32(valueWhat);
        const uint64_t total = count * size;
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
    const uint32_t paramCount = u16(what);
    int64_t width = -1, decimals = -1;
    AnsiString subType;
    for (uint32_t i = 0; i < paramCount; ++i) {
        TRawParam rp = readParam("do campo " + desc.Name);
        if (SameText(rp.Name, "WIDTH") || SameText(rp.Name, "DECIMALS")) {
            int64_t v;
            if (!ParamInteger(rp.Type, rp.Value, v) || v < 0 || v > std::numeric_limits<int32_t>::max())
                fail("par\xE2metro " + AnsiString(rp.Name) + " inv\xE1lido no campo " + desc.Name, at);
            (SameText(rp.Name, "WIDTH") ? width : decimals) = v;
        } else if (SameText(rp.Name, "SUBTYPE")) {
            auto text = ParamText(rp.Type, rp.Value);
            if (!text) fail("par\xE2metro SUBTYPE inv\xE1lido no campo " + desc.Name, at);
            subType = *text;
        } else {
            desc.Params.push_back({AnsiString(rp.Name), rp.Type, AnsiString(rp.Value)});
        }
    }
    if (type & (kComposite | kArray | kEmbeddedTable))
        fail("o campo " + desc.Name +
                 " \xE9 composto, uma matriz ou uma tabela aninhada, o que n\xE3o \xE9 suportado",
             at);
    const uint8_t code = CodeOf(type);
    const uint32_t size = SizeOf(type);
    const bool varying = (type & kVarying) != 0;
    TBinField f;
    f.Size = size;
    f.Varying = varying;
    auto badType = [&]() {
        fail("tipo " + IntToStr(code) + " com tamanho " + IntToStr(size) + (varying ? " vari\xE1vel" : "") +
                 " inv\xE1lido no campo " + desc.Name,
             at);
    };
    auto fixedOf = [&](std::initializer_list<uint32_t> sizes) {
        if (varying || std::find(sizes.begin(), sizes.end(), size) == sizes.end()) badType();
    };
    auto prefixOk = [&]() { return size == 1 || size == 2 || size == 4; };
    switch (code) {
    case tcInt:
        fixedOf({1, 2, 4, 8});
        f.Kind = TBinKind::SInt;
        desc.DataType = size <= 2   ? ftSmallint
                        : size == 4 ? (SameText(subType, "Autoinc") ? ftAutoInc : ftInteger)
                                    : ftLargeint;
        break;
    case tcUInt:
        fixedOf({1, 2, 4, 8});
        f.Kind = TBinKind::UInt;
        desc.DataType = size <= 2 ? ftWord : ftLargeint;
        break;
    case tcBool:
        fixedOf({1, 2, 4, 8});
        f.Kind = TBinKind::Bool;
        desc.DataType = ftBoolean;
        break;
    case tcFloat:
        fixedOf({4, 8});
        f.Kind = size == 8 ? TBinKind::Float8 : TBinKind::Float4;
        desc.DataType = size == 8 && SameText(subType, "Money") ? ftCurrency : ftFloat;
        break;
    case tcBcd:
    case tcFmtBcd:
        if (varying) badType();
        f.Kind = TBinKind::Bcd;
        f.Size = kBcdBytes;
        desc.DataType = code == tcBcd ? ftBCD : ftFMTBcd;
        if (decimals > 18) fail("DECIMALS maior que 18 no campo " + desc.Name, at);
        desc.Precision = width > 0 ? static_cast<int32_t>(width) : 0;
        desc.Scale = f.Scale = decimals > 0 ? static_cast<int32_t>(decimals) : 0;
        width = -1;
        break;
    case tcDate:
        fixedOf({4});
        f.Kind = TBinKind::Date;
        desc.DataType = ftDate;
        break;
    case tcTime:
        fixedOf({4});
        f.Kind = TBinKind::Time;
        desc.DataType = ftTime;
        break;
    case tcDateTime:
        fixedOf({8});
        f.Kind = TBinKind::DateTime;
        desc.DataType = ftDateTime;
        break;
    case tcTimeStamp:
        fixedOf({16});
        f.Kind = TBinKind::TimeStamp;
        desc.DataType = ftTimeStamp;
        break;
    case tcText:
    case tcWideText:
        if (varying && !prefixOk()) badType();
        f.Kind = code == tcText ? TBinKind::Text : TBinKind::WideText;
        desc.DataType = code == tcWideText               ? ftWideString
                        : SameText(subType, "FixedChar") ? ftFixedChar
                        : SameText(subType, "Guid")      ? ftGuid
                                                         : ftString;
        if (!varying && width < 0) desc.Size = static_cast<int32_t>(code == tcText ? size : size / 2);
        break;
    default:
        // Bytes, and any other type whose values can be stepped over: kept as bytes.
        if (varying && !prefixOk()) badType();
        f.Kind = TBinKind::Bytes;
        if (!varying)
            desc.DataType = ftBytes;
        else if (code == tcBytes && (!subType.empty() || size == 4))
            desc.DataType = BlobTypeOfSubType(subType);
        else
            desc.DataType = ftVarBytes;
        if (!varying && width < 0) desc.Size = static_cast<int32_t>(size);
        break;
    }
    if (width >= 0) desc.Size = static_cast<int32_t>(width);
    if (f.Kind == TBinKind::SInt)
        f.Fast = f.Size == 2   ? TFastKind::Int16
                 : f.Size == 4 ? TFastKind::Int32
                 : f.Size == 8 ? TFastKind::Int64
                               : TFastKind::None;
    else if (f.Kind == TBinKind::Date)
        f.Fast = TFastKind::Date;
    else if (f.Kind == TBinKind::Time)
        f.Fast = TFastKind::Time;
    else if (f.Kind == TBinKind::Float8)
        f.Fast = TFastKind::Float8;
    else if ((f.Kind == TBinKind::Text || f.Kind == TBinKind::Bytes) && f.Varying)
        f.Fast = f.Size == 1 ? TFastKind::Var1 : f.Size == 2 ? TFastKind::Var2 : TFastKind::Var4;
    p->AddField(std::move(desc));
    fields.push_back(f);
}

void TBinaryPacketReader::readValue(int k, uint32_t row) {
    const TBinField& f = fields[static_cast<size_t>(k)];
    TColumn& c = p->Column(k);
    const size_t at = pos;
    // Fixed-size values: one check for the whole value.
    if (!f.Varying && n - pos < f.Size) truncated(f.Size, valueOf(k, row));
    switch (f.Kind) {
    case TBinKind::SInt: {
        const unsigned shift = 64 - 8 * f.Size;
        const int64_t v = static_cast<int64_t>(le(pos, f.Size) << shift) >> shift;
        pos += f.Size;
        if (f.Size <= 4)
            c.AppendInt32(static_cast<int32_t>(v));
        else
            c.AppendInt64(v);
        return;
    }
    case TBinKind::UInt: {
        const uint64_t v = le(pos, f.Size);
        pos += f.Size;
        if (f.Size <= 2)
            c.AppendInt32(static_cast<int32_t>(v));
        else if (v > uint64_t(INT64_MAX))
            badValue(k, row, "valor fora do intervalo", at);
        else
            c.AppendInt64(static_cast<int64_t>(v));
        return;
    }
    case TBinKind::Bool:
        c.AppendInt32(le(pos, f.Size) != 0 ? 1 : 0);
        pos += f.Size;
        return;
    case TBinKind::Float8: {
        const uint64_t bits = le(pos, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        pos += 8;
        c.AppendFloat64(d);
        return;
    }
    case TBinKind::Float4: {
        const uint32_t bits = static_cast<uint32_t>(le(pos, 4));
        float v;
        std::memcpy(&v, &bits, 4);
        pos += 4;
        c.AppendFloat64(v);
        return;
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
        pos += kBcdBytes;
        c.AppendInt64(v);
        return;
    }
    case TBinKind::Date: {
        const int32_t day = static_cast<int32_t>(static_cast<uint32_t>(le(pos, 4)));
        if (day < kFirstDay || day > kLastDay) badValue(k, row, "data fora do intervalo", at);
        pos += 4;
        c.AppendInt32(day - kDateDelta);
        return;
    }
    case TBinKind::Time: {
        const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(le(pos, 4)));
        if (ms < 0 || ms >= kMsPerDay) badValue(k, row, "hora fora do intervalo", at);
        pos += 4;
        c.AppendInt32(ms);
        return;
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
        pos += 8;
        c.AppendFloat64(DaysMsToDateTime(day - kDateDelta, msOfDay));
        return;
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
        pos += 16;
        c.AppendFloat64(
            DaysMsToDateTime(static_cast<int32_t>(date), ((h * 60 + mi) * 60 + s) * 1000 + int(ms)));
        return;
    }
    case TBinKind::Text:
    case TBinKind::WideText:
    case TBinKind::Bytes:
        break;
    }
    std::string_view v;
    if (f.Varying) {
        if (n - pos < f.Size) truncated(f.Size, valueOf(k, row));
        const uint64_t len = le(pos, f.Size);
        pos += f.Size;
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
        c.AppendText(v);
    } else if (f.Kind == TBinKind::WideText) {
        if (v.size() % 2 != 0) badValue(k, row, "texto UTF-16 com n\xFAmero \xEDmpar de bytes", at);
        wide.clear();
        for (size_t i = 0; i < v.size(); i += 2) {
            const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(v[i]) |
                                                     static_cast<unsigned char>(v[i + 1]) << 8);
            if (!f.Varying && u == 0) break;
            wide.push_back(u);
        }
        c.AppendText(cp1252::fromUtf16(wide));
    } else {
        c.AppendText(v);
    }
}

} // namespace

bool IsBinaryPacket(const std::string& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kMagic, 4) == 0;
}

std::shared_ptr<const TDataPacket> packet::ReadBinaryPacket(const std::string& bytes,
                                                            const TPacketLimits& limits) {
    try {
        return TBinaryPacketReader(bytes, limits).Read();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory(bytes.size());
    }
}

std::shared_ptr<const TDataPacket> DecodeBinaryPacket(const std::string& bytes) {
    return packet::ReadBinaryPacket(bytes, TPacketLimits::ForReplies());
}
