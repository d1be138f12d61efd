// The binary reader's rows: batches of rows written straight into the columns, the plain row
// loop first and every other value form, and every fault, by the general path.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/packet/BinaryPacketReader.h"
#include "platform/packet/PacketBcd.h"

using namespace packet;
using namespace packet::binary;

// The rows that the window holds whole, in batches: every batch of rows is written into room
// made in the columns for it.
void TBinaryPacketReader::readRows() {
    while (rowsRead() < FRows) {
        if (rowsRead() == kSampleRows && FTaken == 0) reserveText(kSampleRows);
        if (!readBatch(batchEnd())) return; // the window ends inside a row
    }
}

// Where the next batch of rows ends (an index of the packet's columns): at the sample of the
// first rows, and within the rows that the window and the limits have room for (one row past the
// limits: it is read, then refused). The limits hold the rows that the packet holds at once.
uint32_t TBinaryPacketReader::batchEnd() const {
    const uint32_t from = FPacket->RowCount();
    const uint32_t rest = FRows - FTaken; // the rows of the columns when all are in
    uint64_t last = rest;
    if (rowsRead() < kSampleRows) last = std::min<uint64_t>(last, kSampleRows - FTaken);
    last = std::min<uint64_t>(last, from + (FWindowSize - FPos) / FMinRow + 1);
    last = std::min<uint64_t>(last, std::max<uint64_t>(FPacket->RowsWithinLimits(rest), from + 1));
    return static_cast<uint32_t>(last);
}

// The rows up to last, with a local cursor: the common value forms are read here, the others by
// readValue. False when the window ends inside a row, which is then read again when more has come.
bool TBinaryPacketReader::readBatch(uint32_t last) {
    const uint32_t first = FPacket->RowCount();
    const uint32_t columns = static_cast<uint32_t>(FFields.size());
    for (uint32_t k = 0; k < columns; ++k)
        FWriters[k].Open(FPacket->Column(static_cast<int>(k)), last - first);
    FTextBytes = FPacket->TextBytes();
    // A batch whose rows stay within the limits even if all of the window were their text (no
    // value's text is longer than its bytes) needs no check per row.
    const bool checked = !FPacket->WithinLimits(last, FTextBytes + (FWindowSize - FPos));
    const bool plain = !checked && !FPlain.empty();
    const size_t minRow = FMinRow;
    const unsigned char* const end = FWindow + FWindowSize;
    const unsigned char* q = FWindow + FPos;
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
                    FPos = static_cast<size_t>(q - FWindow);
                    truncated(minRow, "o in\xED"
                                      "cio do registro " +
                                          rowNumber(r));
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
                if (plain::ReadAnyValue(FFields[k].Fast, c, q, end, r, FTextBytes)) continue;
                // Every other form, and every fault (with its message), through the general path.
                FPos = static_cast<size_t>(q - FWindow);
                readValue(static_cast<int>(k), r);
                q = FWindow + FPos;
            }
            if (checked) FPacket->CheckRowLimits(uint64_t{r} + 1, FTextBytes);
        }
    } catch (const TNeedMore&) {
        q = rowStart;
        whole = false;
    } catch (...) {
        closeBatch(r);
        throw;
    }
    closeBatch(r);
    FPos = static_cast<size_t>(q - FWindow);
    return whole;
}

// The rows below rows are the packet's; the values of a row cut off are dropped.
void TBinaryPacketReader::closeBatch(uint32_t rows) {
    for (size_t k = 0; k < FFields.size(); ++k)
        FWriters[k].Close(rows);
    FPacket->CommitRows(rows);
}

// Sizes the text columns for the whole packet from their share of the rows read so far; the
// estimate never passes the bytes that the rows occupy.
void TBinaryPacketReader::reserveText(uint32_t sampleRows) {
    const size_t at = FBase + FPos;
    if (FExpected <= at) return; // the size is not known
    const double consumed = double(at - FRowsStart), all = double(FExpected - FRowsStart);
    if (consumed <= 0) return;
    for (int k = 0; k < FPacket->FieldCount(); ++k) {
        TColumn& c = FPacket->Column(k);
        if (c.Storage() != TStorage::Text) continue;
        size_t text = 0;
        for (uint32_t r = 0; r < sampleRows; ++r)
            text += c.Text(r).size();
        c.Reserve(0, static_cast<size_t>(double(text) / consumed * all * 1.02));
    }
}

void TBinaryPacketReader::readValue(int k, uint32_t row) {
    const TBinField& f = FFields[static_cast<size_t>(k)];
    TColumnWriter& c = FWriters[static_cast<size_t>(k)];
    // Fixed-size values: one check for the whole value.
    if (!f.Varying && FWindowSize - FPos < f.Size) truncated(f.Size, valueOf(k, row));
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
    const size_t at = FPos;
    switch (f.Kind) {
    case TBinKind::SInt: {
        const unsigned shift = 64 - 8 * f.Size;
        const int64_t v = static_cast<int64_t>(le(FPos, f.Size) << shift) >> shift;
        if (f.Size <= 4)
            c.SetInt32(row, static_cast<int32_t>(v));
        else
            c.SetInt64(row, v);
        break;
    }
    case TBinKind::UInt: {
        const uint64_t v = le(FPos, f.Size);
        if (f.Size <= 2)
            c.SetInt32(row, static_cast<int32_t>(v));
        else if (v > uint64_t(INT64_MAX))
            badValue(k, row, "valor fora do intervalo", at);
        else
            c.SetInt64(row, static_cast<int64_t>(v));
        break;
    }
    case TBinKind::Bool:
        c.SetInt32(row, le(FPos, f.Size) != 0 ? 1 : 0);
        break;
    case TBinKind::Float8: {
        const uint64_t bits = le(FPos, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        c.SetFloat64(row, d);
        break;
    }
    case TBinKind::Float4: {
        const uint32_t bits = static_cast<uint32_t>(le(FPos, 4));
        float v;
        std::memcpy(&v, &bits, 4);
        c.SetFloat64(row, v);
        break;
    }
    case TBinKind::Bcd: {
        int64_t v = 0;
        switch (DecodeBcd(FWindow + FPos, f.Scale, v)) {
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
    FPos += f.Size;
}

void TBinaryPacketReader::readTemporal(const TBinField& f, TColumnWriter& c, int k, uint32_t row) {
    const size_t at = FPos;
    switch (f.Kind) {
    case TBinKind::Date: {
        const int32_t day = static_cast<int32_t>(static_cast<uint32_t>(le(FPos, 4)));
        if (day < kFirstDay || day > kLastDay) badValue(k, row, "data fora do intervalo", at);
        c.SetInt32(row, day - kDateDelta);
        break;
    }
    case TBinKind::Time: {
        const int32_t ms = static_cast<int32_t>(static_cast<uint32_t>(le(FPos, 4)));
        if (ms < 0 || ms >= kMsPerDay) badValue(k, row, "hora fora do intervalo", at);
        c.SetInt32(row, ms);
        break;
    }
    case TBinKind::DateTime: {
        const uint64_t bits = le(FPos, 8);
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
        const int y = static_cast<int16_t>(le(FPos, 2));
        const int mo = static_cast<int>(le(FPos + 2, 2)), d = static_cast<int>(le(FPos + 4, 2));
        const int h = static_cast<int>(le(FPos + 6, 2)), mi = static_cast<int>(le(FPos + 8, 2));
        const int s = static_cast<int>(le(FPos + 10, 2));
        const uint32_t ms = static_cast<uint32_t>(le(FPos + 12, 4));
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
    FPos += f.Size;
}

void TBinaryPacketReader::readText(const TBinField& f, TColumnWriter& c, int k, uint32_t row) {
    const size_t at = FPos;
    std::string_view v;
    if (f.Varying) {
        if (FWindowSize - FPos < f.Size) truncated(f.Size, valueOf(k, row));
        const uint64_t len = le(FPos, f.Size);
        FPos += f.Size;
        if (len > FWindowSize - FPos) beyondEnd();
        if (len > FWindowSize - FPos) {
            FPos = at;
            badValue(k, row,
                     "o tamanho " + IntToStr(static_cast<int64_t>(len)) + " passa do fim dos dados (restam " +
                         IntToStr(static_cast<int64_t>(FWindowSize - at - f.Size)) + " bytes)",
                     at);
        }
        v = std::string_view(reinterpret_cast<const char*>(FWindow + FPos), static_cast<size_t>(len));
        FPos += static_cast<size_t>(len);
    } else {
        v = std::string_view(reinterpret_cast<const char*>(FWindow + FPos), f.Size);
        FPos += f.Size;
    }
    if (f.Kind == TBinKind::Text) {
        if (!f.Varying) v = v.substr(0, v.find('\0'));
        setText(c, row, v);
    } else if (f.Kind == TBinKind::WideText) {
        if (v.size() % 2 != 0) badValue(k, row, "texto UTF-16 com n\xFAmero \xEDmpar de bytes", at);
        FWide.clear();
        for (size_t i = 0; i < v.size(); i += 2) {
            const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(v[i]) |
                                                     static_cast<unsigned char>(v[i + 1]) << 8);
            if (!f.Varying && u == 0) break;
            FWide.push_back(u);
        }
        setText(c, row, cp1252::fromUtf16(FWide));
    } else {
        setText(c, row, v);
    }
}
