// The binary reader's head: the header, the fields with their type words and parameters, the
// packet's parameters, and the row loop chosen for the fields.
#include <algorithm>
#include <limits>

#include "platform/packet/BinaryPacketReader.h"
#include "platform/packet/PacketFieldTypes.h"
#include "platform/packet/PacketParams.h"

using namespace packet;
using namespace packet::binary;

void TBinaryPacketReader::checkRowCount(size_t rowBytes) {
    FRowsChecked = true;
    if (FRows > rowBytes / FMinRow)
        fail("o cabe\xE7\xE1lho anuncia " + IntToStr(FRows) + " registros, mais do que cabem nos " +
                 IntToStr(static_cast<int64_t>(rowBytes)) + " bytes restantes",
             kHeadRowsAt - FBase);
}

void TBinaryPacketReader::readHead() {
    if (FWindowSize < kBinaryHeaderSize) {
        beyondEnd();
        fail("cabe\xE7\xE1lho bin\xE1rio incompleto: " + IntToStr(static_cast<int64_t>(FWindowSize)) +
                 " bytes, s\xE3o necess\xE1rios 24",
             0);
    }
    if (std::string_view(reinterpret_cast<const char*>(FWindow), kBinaryMagic.size()) != kBinaryMagic)
        fail("assinatura do pacote bin\xE1rio inv\xE1lida", 0);
    const uint32_t major = static_cast<uint32_t>(le(kHeadVersionAt, 2));
    if (major < kBinaryVersion1 || major > kBinaryVersion2)
        fail("vers\xE3o " + IntToStr(major) + " do pacote bin\xE1rio n\xE3o suportada", kHeadVersionAt);
    const uint32_t headerSize = static_cast<uint32_t>(le(kHeadSizeAt, 4));
    if (headerSize > FWindowSize && headerSize >= kBinaryHeaderSize) beyondEnd();
    if (headerSize < kBinaryHeaderSize || headerSize > FWindowSize)
        fail("tamanho de cabe\xE7\xE1lho inv\xE1lido (" + IntToStr(headerSize) + ")", kHeadSizeAt);
    const uint32_t columns = static_cast<uint32_t>(le(kHeadColumnsAt, 2));
    const uint32_t rows = static_cast<uint32_t>(le(kHeadRowsAt, 4));
    const uint32_t properties = static_cast<uint32_t>(le(kHeadPropertiesAt, 4));
    const uint32_t dataOffset = static_cast<uint32_t>(le(kHeadDataOffsetAt, 2));
    FPos = headerSize;

    for (uint32_t i = 0; i < columns; ++i)
        readField(static_cast<int>(i));
    const uint32_t packetParams = u16("o n\xFAmero de par\xE2metros do pacote");
    for (uint32_t i = 0; i < packetParams; ++i) {
        TRawParam rp = readParam("do pacote");
        if (!IsChangeLogParam(rp.Name))
            FPacket->Params.push_back({AnsiString(rp.Name), rp.Type, AnsiString(rp.Value)});
    }
    if (properties & kPropDataOffset) {
        if (dataOffset > FWindowSize && dataOffset >= FPos) beyondEnd();
        if (dataOffset < FPos || dataOffset > FWindowSize)
            fail("o deslocamento dos registros (" + IntToStr(dataOffset) +
                     ") n\xE3o cabe no pacote, cujos "
                     "metadados terminam no byte " +
                     IntToStr(static_cast<int64_t>(FPos)),
                 kHeadDataOffsetAt);
        FPos = dataOffset;
    }

    // Every row takes at least its status byte and its null bits: no more rows than that fit
    // (known here when the whole packet is in; else its end tells).
    FMinRow = RowHeadBytes(columns);
    FPlain.clear();
    for (uint32_t k = 0; k < columns && FFields[k].Fast != TFastKind::None; ++k)
        FPlain.push_back({FFields[k].Fast, &FWriters[k]});
    FRowsReader = plain::ChooseRowsReader(FPlain, columns);
    FRows = rows;
    if (FFinal) checkRowCount(FWindowSize - FPos);
    FRowsStart = FBase + FPos;
    uint64_t room = rows;
    if (FExpected > FRowsStart) room = std::min<uint64_t>(room, (FExpected - FRowsStart) / FMinRow);
    FPacket->Reserve(static_cast<uint32_t>(room));
}

TRawParam TBinaryPacketReader::readParam(const AnsiString& owner) {
    const size_t at = FPos;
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
        const uint64_t len = le(FPos, size);
        FPos += size;
        if (len > FWindowSize - FPos) beyondEnd();
        if (len > FWindowSize - FPos)
            fail("o tamanho " + IntToStr(static_cast<int64_t>(len)) + " do par\xE2metro " +
                     AnsiString(rp.Name) + " passa do fim dos dados",
                 at);
        rp.Value = take(static_cast<size_t>(len), valueWhat);
    } else if (rp.Type & kArray) {
        const uint64_t count = u32(valueWhat);
        const uint64_t total = count * size;
        if (total > FWindowSize - FPos) beyondEnd();
        if (total > FWindowSize - FPos)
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
    const size_t at = FPos;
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
    FPacket->AddField(std::move(desc));
    FFields.push_back(f);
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
