// EncodeBinaryPacket: the binary form of a data packet, every row with status 0.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketBcd.h"
#include "platform/packet/PacketFieldTypes.h"
#include "platform/packet/PacketParams.h"
#include "platform/packet/PacketPieces.h"

using namespace packet;

namespace {

// Selects the branch in TRowWriter::writeValue. Text and Bytes are written alike, while WideText
// is converted to UTF-16 first.
enum class TOutKind : uint8_t {
    Int,
    UInt,
    Bool,
    Float8,
    Bcd,
    Date,
    Time,
    DateTime,
    TimeStamp,
    Text,
    WideText,
    Bytes
};

// describeType fills this by position, so the order of the members matters. Forms that give no
// range leave Min and Max at 0, and writeValue reads those two for Int and UInt alone.
struct TOutField {
    TOutKind Kind;
    uint32_t Type; // the type word
    uint32_t Size; // value bytes, or the length prefix's bytes when varying
    bool Varying = false;
    int64_t Min = 0, Max = 0; // integer ranges
};

[[noreturn]] void cannotWrite(const AnsiString& what) {
    throw EDatabaseError("N\xE3o foi poss\xEDvel gravar o pacote de dados: " + what);
}

// Shifting makes the byte order independent of the host: 24 in 4 bytes becomes 18 00 00 00 in hex.
// Higher bytes are dropped silently, so callers check ranges first; a negative number cast to
// uint64_t keeps its two's complement form. The buffer limits size to 8.
void put(std::string& out, uint64_t v, size_t size) {
    char buf[8];
    for (size_t i = 0; i < size; ++i)
        buf[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(buf, size);
}

// The bits are copied into an integer so that put can order the bytes; the value itself is not
// converted.
void putDouble(std::string& out, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put(out, bits, 8);
}

// The length goes into a single byte, hence the limit of 255. The what argument is just the noun
// used in the error message.
void putName(std::string& out, std::string_view name, const char* what) {
    if (name.size() > 255)
        cannotWrite(AnsiString("nome de ") + what + " com mais de 255 bytes: " + AnsiString(name));
    put(out, name.size(), 1);
    out.append(name);
}

// A parameter with its own value bytes (the length prefix or element count is added here).
void putParam(std::string& out, std::string_view name, uint32_t type, std::string_view value) {
    putName(out, name, "par\xE2metro");
    const uint32_t size = SizeOf(type);
    if (type & kVarying) {
        const bool fits = (size == 1 && value.size() <= 0xFF) || (size == 2 && value.size() <= 0xFFFF) ||
                          (size == 4 && value.size() <= 0xFFFFFFFFu);
        // A value too long for its prefix gets a 4-byte prefix instead of being cut: 300 bytes
        // under a 1-byte prefix are written this way. The kIncludeInDelta flag is carried over to
        // the new type word.
        if (!fits) type = TypeWord(CodeOf(type), 4, kVarying | (type & kIncludeInDelta));
        put(out, type, 4);
        put(out, value.size(), SizeOf(type));
    } else if (type & kArray) {
        put(out, type, 4);
        // The count is in elements, not bytes: 12 bytes of 4-byte elements give 3. The test on
        // size avoids a division by zero.
        put(out, size ? value.size() / size : 0, 4);
    } else {
        put(out, type, 4);
    }
    out.append(value);
}

// Takes the short unsigned form where it fits: 300 is written as 2C 01 in hex. Negative or larger
// values use 4 signed bytes, so v must fit in 32 bits.
void putIntParam(std::string& out, std::string_view name, int64_t v) {
    if (v >= 0 && v <= 0xFFFF)
        putParam(out, name, TypeWord(tcUInt, 2), std::string{char(v & 0xFF), char(v >> 8)});
    else {
        std::string b;
        put(b, static_cast<uint64_t>(v), 4);
        putParam(out, name, TypeWord(tcInt, 4), b);
    }
}

// A text parameter as a NUL-terminated string of fixed size.
void putTextParam(std::string& out, std::string_view name, std::string_view text) {
    std::string v(text);
    v.push_back('\0');
    // The terminating NUL counts towards the limit, so the text itself may have at most 65534
    // bytes. "abc" is written with size 4.
    if (v.size() > 0xFFFF) cannotWrite("o par\xE2metro " + AnsiString(name) + " passa de 65535 bytes");
    putParam(out, name, TypeWord(tcText, static_cast<uint32_t>(v.size())), v);
}

// Whether a parameter's value bytes agree with its type word, so it can be copied as it is.
bool consistent(const TPacketParam& p) {
    // A varying value needs only a usable prefix size, because putParam works out the length and
    // widens the prefix if needed. An array must hold whole elements, and a fixed value must match
    // its size exactly.
    const uint32_t size = SizeOf(p.Type);
    if (p.Type & kVarying) return size == 1 || size == 2 || size == 4;
    if (p.Type & kArray) return size != 0 && p.Value.size() % size == 0;
    return p.Value.size() == size;
}

// A parameter with no type, or whose bytes disagree with its type, is still written, but as text.
// Copying it under its own type word would make a reader take the wrong number of bytes and lose
// its place in everything after it.
void putExtraParam(std::string& out, const TPacketParam& p) {
    if (p.Type != 0 && consistent(p))
        putParam(out, p.Name, p.Type, p.Value);
    else
        putTextParam(out, p.Name, p.Value);
}

// The length is in bytes. A column with no rows or only nulls gives 0, which widthOf then raises
// to at least 1.
size_t longestText(const TColumn& c) {
    size_t longest = 0;
    for (uint32_t r = 0; r < c.Count(); ++r)
        if (!c.IsNull(r)) longest = std::max(longest, c.Text(r).size());
    return longest;
}

// Takes the widest value in bytes: 254 gives a 1-byte prefix, 255 gives 2 and 65536 gives 4.
uint32_t prefixFor(size_t width) {
    return width < 255 ? 1 : width <= 0xFFFF ? 2 : 4;
}

std::u16string utf16(std::string_view text) {
    return cp1252::toUtf16(text);
}

// The description of one field: how its values are written and the parameters it carries.
struct TFieldOut {
    TOutField Field{TOutKind::Int, 0, 0};
    std::string Params;
    int ParamCount = 0;
    bool NeedsVersion2 = false;
    size_t Width = 0; // a varying text's width, which no value may pass; 0: none

    // Params and ParamCount must grow together, since the count is written ahead of the
    // parameters.
    void IntParam(std::string_view name, int64_t v) {
        putIntParam(Params, name, v);
        ++ParamCount;
    }
};

// A varying text or bytes field as wide as its widest value (at least its size and 1), with its
// WIDTH parameter.
void describeVarying(TFieldOut& o, TOutKind kind, uint8_t code, size_t width, uint32_t prefix) {
    o.Field = {kind, TypeWord(code, prefix, kVarying), prefix, true};
    o.Width = width;
    // Clamped so that the number still fits the 4 signed bytes putIntParam can write. o.Width
    // keeps the unclamped value for the check on each row.
    o.IntParam("WIDTH", static_cast<int64_t>(std::min<size_t>(width, INT32_MAX)));
}

size_t widthOf(const TFieldDesc& d, size_t longest) {
    return std::max<size_t>({static_cast<size_t>(std::max(d.Size, 0)), longest, 1});
}

// Counts UTF-16 units rather than bytes, the same unit writeValue compares with the width.
size_t longestWideText(const TColumn& c) {
    size_t longest = 0;
    for (uint32_t r = 0; r < c.Count(); ++r)
        if (!c.IsNull(r)) longest = std::max(longest, utf16(c.Text(r)).size());
    return longest;
}

// The value form and the type parameters of a field's type; fails for a type that no packet
// carries.
void describeType(TFieldOut& o, const TFieldDesc& d, const TColumn& c) {
    // f refers to o.Field, so each assignment below fills in the result directly.
    TOutField& f = o.Field;
    switch (d.DataType) {
    case ftSmallint:
        f = {TOutKind::Int, TypeWord(tcInt, 2), 2, false, -32768, 32767};
        return;
    case ftInteger:
    case ftAutoInc:
        f = {TOutKind::Int, TypeWord(tcInt, 4), 4, false, INT32_MIN, INT32_MAX};
        return;
    case ftLargeint:
        f = {TOutKind::Int, TypeWord(tcInt, 8), 8, false, INT64_MIN, INT64_MAX};
        return;
    case ftWord:
        f = {TOutKind::UInt, TypeWord(tcUInt, 2), 2, false, 0, 65535};
        return;
    case ftBoolean:
        f = {TOutKind::Bool, TypeWord(tcBool, 2), 2};
        return;
    case ftFloat:
    case ftCurrency:
        f = {TOutKind::Float8, TypeWord(tcFloat, 8), 8};
        return;
    case ftBCD:
    case ftFMTBcd:
        if (d.Scale < 0 || d.Scale > 18)
            cannotWrite("o campo " + d.Name + " tem " + IntToStr(d.Scale) + " casas decimais (de 0 a 18)");
        f = {TOutKind::Bcd, TypeWord(d.DataType == ftBCD ? tcBcd : tcFmtBcd, kBcdBytes), kBcdBytes};
        // A field that sets this raises the whole packet's major version to 2 in writeFields.
        o.NeedsVersion2 = d.DataType == ftFMTBcd;
        o.IntParam("WIDTH", d.Precision > 0 ? d.Precision : 18);
        o.IntParam("DECIMALS", d.Scale);
        return;
    case ftDate:
        f = {TOutKind::Date, TypeWord(tcDate, 4), 4};
        return;
    case ftTime:
        f = {TOutKind::Time, TypeWord(tcTime, 4), 4};
        return;
    case ftDateTime:
        f = {TOutKind::DateTime, TypeWord(tcDateTime, 8), 8};
        return;
    case ftTimeStamp:
        f = {TOutKind::TimeStamp, TypeWord(tcTimeStamp, 16), 16};
        o.NeedsVersion2 = true;
        return;
    case ftString:
    case ftFixedChar:
    case ftGuid: {
        const size_t width = widthOf(d, longestText(c));
        describeVarying(o, TOutKind::Text, tcText, width, prefixFor(width));
        return;
    }
    case ftWideString: {
        const size_t width = widthOf(d, longestWideText(c));
        // The width is in UTF-16 units but the prefix counts bytes, hence the doubling: 127 units
        // need 254 bytes and a 1-byte prefix, 128 need 256 and a 2-byte one.
        describeVarying(o, TOutKind::WideText, tcWideText, width, prefixFor(width * 2));
        return;
    }
    case ftBytes:
        if (d.Size < 0 || d.Size > 0xFFFF)
            cannotWrite("o campo " + d.Name + " de bytes tem tamanho " + IntToStr(d.Size) +
                        " (at\xE9 65535)");
        f = {TOutKind::Bytes, TypeWord(tcBytes, static_cast<uint32_t>(d.Size)),
             static_cast<uint32_t>(d.Size)};
        return;
    case ftVarBytes: {
        const size_t width = widthOf(d, longestText(c));
        describeVarying(o, TOutKind::Bytes, tcBytes, width, width <= 0xFFFF ? 2 : 4);
        return;
    }
    default:
        // Other types pass only if their XML form is bin.hex. They get a 4-byte length and no
        // WIDTH parameter, and Width stays 0, so their values have no length bound.
        if (XmlFieldTypeOf(d.DataType) != "bin.hex")
            cannotWrite("o campo " + d.Name + " \xE9 do tipo " + FieldTypeName(d.DataType) +
                        ", que um pacote n\xE3o transporta");
        f = {TOutKind::Bytes, TypeWord(tcBytes, 4, kVarying), 4, true};
        return;
    }
}

TFieldOut describeField(const TFieldDesc& d, const TColumn& c) {
    TFieldOut o;
    describeType(o, d, c);
    const std::string_view subType = SubTypeOf(d.DataType);
    if (!subType.empty()) {
        putTextParam(o.Params, "SUBTYPE", subType);
        ++o.ParamCount;
    }
    // Parameters matched by IsDescriptionParam are neither copied nor counted.
    for (const TPacketParam& p : d.Params)
        if (!IsDescriptionParam(p.Name)) {
            putExtraParam(o.Params, p);
            ++o.ParamCount;
        }
    // The count is stored in 2 bytes, and a larger one would wrap round.
    if (o.ParamCount > 0xFFFF) cannotWrite("par\xE2metros demais no campo " + d.Name);
    return o;
}

} // namespace

// The description of the fields, written once; the rows are written by it.
struct packet::TBinaryPacketPieces::Impl {
    explicit Impl(const TDataPacket& packet);

    std::string Metadata; // the fields and the packet's parameters
    std::vector<TOutField> Fields;
    std::vector<size_t> Widths; // per field: the most a varying text value may take, 0: no bound
    uint16_t Major = kBinaryVersion1;
    int FieldCount = 0;
};

namespace {

// Writes rows under one description; its scratch space is its own.
class TRowWriter {
public:
    TRowWriter(const packet::TBinaryPacketPieces::Impl& d, const TDataPacket& packet, std::string& out,
               uint64_t firstRow)
        : FDescription(d), FPacket(packet), FOut(out), FFirstRow(firstRow),
          FNullBits(NullBitBytes(static_cast<size_t>(packet.FieldCount()))) {}
    void writeRow(uint32_t r);

private:
    void writeValue(int k, uint32_t r);
    void writeDateTime(const TOutField& f, TDateTime v, int k, uint32_t r);
    void writeBytes(const TOutField& f, std::string_view v, int k, uint32_t r);
    // firstRow serves only to number the record in the message: row 0 of a batch starting at 100
    // is reported as record 101.
    [[noreturn]] void badValue(int k, uint32_t r, const AnsiString& why) const {
        cannotWrite(why + " no campo " + FPacket.Fields[static_cast<size_t>(k)].Name + " do registro " +
                    IntToStr(int64_t(FFirstRow + r) + 1));
    }

    const packet::TBinaryPacketPieces::Impl& FDescription;
    const TDataPacket& FPacket;
    std::string& FOut;
    const uint64_t FFirstRow;
    std::vector<uint8_t> FNullBits;
    std::u16string FWide;
};

void writeFields(packet::TBinaryPacketPieces::Impl& d, const TDataPacket& packet) {
    const int nf = packet.FieldCount();
    d.Fields.reserve(static_cast<size_t>(nf));
    for (int i = 0; i < nf; ++i) {
        const TFieldDesc& f = packet.Fields[static_cast<size_t>(i)];
        const TFieldOut o = describeField(f, packet.Column(i));
        if (o.NeedsVersion2) d.Major = kBinaryVersion2;
        putName(d.Metadata, f.Name, "campo");
        put(d.Metadata, o.Field.Type, 4);
        put(d.Metadata, f.Attributes, 2);
        put(d.Metadata, static_cast<uint64_t>(o.ParamCount), 2);
        d.Metadata += o.Params;
        d.Fields.push_back(o.Field);
        d.Widths.push_back(o.Width);
    }
}

void writePacketParams(std::string& out, const TDataPacket& packet) {
    // Collected apart from out because the count must come first and is known only after
    // filtering.
    std::string params;
    int paramCount = 0;
    for (const TPacketParam& p : packet.Params)
        if (!IsChangeLogParam(p.Name)) {
            putExtraParam(params, p);
            ++paramCount;
        }
    if (paramCount > 0xFFFF) cannotWrite("par\xE2metros demais no pacote");
    put(out, static_cast<uint64_t>(paramCount), 2);
    out += params;
}

void TRowWriter::writeRow(uint32_t r) {
    const int nf = FPacket.FieldCount();
    FOut.push_back('\0');
    std::fill(FNullBits.begin(), FNullBits.end(), 0);
    for (int k = 0; k < nf; ++k)
        if (FPacket.Column(k).IsNull(r)) FNullBits[size_t(k) / 4] |= uint8_t(kNullBit << ((k % 4) * 2));
    FOut.append(reinterpret_cast<const char*>(FNullBits.data()), FNullBits.size());
    for (int k = 0; k < nf; ++k)
        if (!FPacket.Column(k).IsNull(r)) writeValue(k, r);
}

void TRowWriter::writeValue(int k, uint32_t r) {
    const TColumn& c = FPacket.Column(k);
    const TOutField& f = FDescription.Fields[static_cast<size_t>(k)];
    const TFieldDesc& d = FPacket.Fields[static_cast<size_t>(k)];
    auto bad = [&](const AnsiString& why) { badValue(k, r, why); };
    switch (f.Kind) {
    case TOutKind::Int:
    case TOutKind::UInt: {
        const int64_t v = c.Storage() == TStorage::Int32 ? c.Int32(r) : c.Int64(r);
        if (v < f.Min || v > f.Max) bad("valor " + IntToStr(v) + " fora do intervalo");
        put(FOut, static_cast<uint64_t>(v), f.Size);
        return;
    }
    case TOutKind::Bool:
        put(FOut, c.Int32(r) != 0 ? 1 : 0, 2);
        return;
    case TOutKind::Float8:
        putDouble(FOut, c.Float64(r));
        return;
    case TOutKind::Bcd: {
        unsigned char bcd[kBcdBytes];
        EncodeBcd(c.Int64(r), d.Scale, d.Precision, bcd);
        FOut.append(reinterpret_cast<const char*>(bcd), kBcdBytes);
        return;
    }
    case TOutKind::Date: {
        const int64_t day = int64_t(c.Int32(r)) + kDateDelta;
        if (day < kFirstDay || day > kLastDay) bad("data fora do intervalo");
        put(FOut, static_cast<uint64_t>(day), 4);
        return;
    }
    case TOutKind::Time:
        if (c.Int32(r) < 0 || c.Int32(r) >= kMsPerDay) bad("hora fora do intervalo");
        put(FOut, static_cast<uint32_t>(c.Int32(r)), 4);
        return;
    case TOutKind::DateTime:
    case TOutKind::TimeStamp:
        writeDateTime(f, c.Float64(r), k, r);
        return;
    case TOutKind::Text:
    case TOutKind::Bytes:
        writeBytes(f, c.Text(r), k, r);
        return;
    case TOutKind::WideText:
        FWide = utf16(c.Text(r));
        if (FDescription.Widths[size_t(k)] != 0 && FWide.size() > FDescription.Widths[size_t(k)])
            bad("valor mais longo que a largura do campo");
        put(FOut, FWide.size() * 2, f.Size);
        for (char16_t u : FWide)
            put(FOut, u, 2);
        return;
    }
}

void TRowWriter::writeDateTime(const TOutField& f, TDateTime v, int k, uint32_t r) {
    const int64_t day = int64_t(DateTimeToDays(v)) + kDateDelta;
    if (!std::isfinite(v) || day < kFirstDay || day > kLastDay)
        badValue(k, r, "data e hora fora do intervalo");
    const int32_t ms = DateTimeToMsOfDay(v);
    if (f.Kind == TOutKind::DateTime) {
        putDouble(FOut, double(day) * kMsPerDay + ms);
        return;
    }
    int y, mo, dd;
    DecodeDate(v, y, mo, dd);
    put(FOut, static_cast<uint16_t>(y), 2);
    put(FOut, static_cast<uint64_t>(mo), 2);
    put(FOut, static_cast<uint64_t>(dd), 2);
    put(FOut, static_cast<uint64_t>(ms / 3600000), 2);
    put(FOut, static_cast<uint64_t>(ms / 60000 % 60), 2);
    put(FOut, static_cast<uint64_t>(ms / 1000 % 60), 2);
    put(FOut, static_cast<uint64_t>(ms % 1000), 4);
}

void TRowWriter::writeBytes(const TOutField& f, std::string_view v, int k, uint32_t r) {
    if (f.Varying) {
        if (FDescription.Widths[size_t(k)] != 0 && v.size() > FDescription.Widths[size_t(k)])
            badValue(k, r, "valor mais longo que a largura do campo");
        put(FOut, v.size(), f.Size);
        FOut.append(v);
        return;
    }
    if (v.size() > f.Size)
        badValue(k, r, IntToStr(static_cast<int64_t>(v.size())) + " bytes num campo de " + IntToStr(f.Size));
    FOut.append(v);
    FOut.append(f.Size - v.size(), '\0');
}

} // namespace

packet::TBinaryPacketPieces::Impl::Impl(const TDataPacket& packet) : FieldCount(packet.FieldCount()) {
    // Checked before anything is described, because Head stores the count in 2 bytes.
    if (FieldCount > 0xFFFF) cannotWrite("campos demais (" + IntToStr(FieldCount) + ")");
    // Both calls append to Metadata, so the fields must come before the packet's parameters.
    writeFields(*this, packet);
    writePacketParams(Metadata, packet);
}

packet::TBinaryPacketPieces::TBinaryPacketPieces(const TDataPacket& packet)
    : FImpl(std::make_unique<Impl>(packet)) {}
packet::TBinaryPacketPieces::~TBinaryPacketPieces() = default;

std::string packet::TBinaryPacketPieces::Head(uint32_t rows) const {
    const Impl& d = *FImpl;
    const size_t dataOffset = kBinaryHeaderSize + d.Metadata.size();
    std::string header;
    header.reserve(dataOffset);
    header.append(kBinaryMagic);
    put(header, d.Major, 2);
    put(header, 0, 2);
    put(header, kBinaryHeaderSize, 4);
    put(header, static_cast<uint64_t>(d.FieldCount), 2);
    put(header, rows, 4);
    put(header, dataOffset <= 0xFFFF ? kPropMetadata | kPropDataOffset : kPropMetadata, 4);
    put(header, dataOffset <= 0xFFFF ? dataOffset : 0, 2);
    header += d.Metadata;
    return header;
}

// Adds to out without clearing it, so batches can follow one another. If a value is refused, the
// exception leaves the earlier rows and part of the failing one in out.
void packet::TBinaryPacketPieces::AppendRows(std::string& out, const TDataPacket& rows,
                                             uint64_t firstRow) const {
    TRowWriter writer(*FImpl, rows, out, firstRow);
    for (uint32_t r = 0; r < rows.RowCount(); ++r)
        writer.writeRow(r);
}

size_t packet::TBinaryPacketPieces::RowBytesEstimate(const TDataPacket& rows) const {
    const size_t n = rows.RowCount();
    const int nf = rows.FieldCount();
    size_t estimate = n * RowHeadBytes(static_cast<size_t>(nf));
    for (int i = 0; i < nf; ++i) {
        const TColumn& c = rows.Column(i);
        estimate += c.Storage() == TStorage::Text ? c.MemoryBytes() : n * FImpl->Fields[size_t(i)].Size;
    }
    return estimate;
}

std::string EncodeBinaryPacket(const TDataPacket& packet) {
    const packet::TBinaryPacketPieces pieces(packet);
    std::string out = pieces.Head(packet.RowCount());
    // Reserving after Head keeps the header bytes and spares repeated growth while rows are
    // appended.
    out.reserve(out.size() + pieces.RowBytesEstimate(packet));
    pieces.AppendRows(out, packet);
    return out;
}
