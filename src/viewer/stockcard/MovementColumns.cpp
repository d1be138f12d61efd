#include "viewer/stockcard/MovementColumns.h"

#include <charconv>
#include <cmath>

#include "platform/core/DateTime.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"

std::optional<int64_t> TMovementColumnReader::Integer(uint32_t row) const {
    if (IsNull(row)) return std::nullopt;
    switch (FColumn->Storage()) {
    case TStorage::Int32:
        return FColumn->Int32(row);
    case TStorage::Int64:
        return FColumn->Int64(row);
    case TStorage::Float64: {
        const double v = FColumn->Float64(row);
        // The bound stays below the int64 maximum of about 9.22e18, so llround cannot overflow;
        // NaN and infinities read as none.
        if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return std::nullopt;
        return static_cast<int64_t>(std::llround(v));
    }
    case TStorage::Text:
        break;
    }
    return std::nullopt;
}

// A date or time part of a column stored otherwise than as days or milliseconds.
std::optional<int32_t> TMovementColumnReader::widePart(uint32_t row, bool date) const {
    // Int32 columns are answered by Days and MsOfDay before this call, so only Float64 gives a
    // value here.
    if (IsNull(row) || FColumn->Storage() != TStorage::Float64) return std::nullopt;
    const double v = FColumn->Float64(row);
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6) return std::nullopt;
    return date ? DateTimeToDays(v) : DateTimeToMsOfDay(v);
}

AnsiString TMovementColumnReader::Text(uint32_t row) const {
    if (IsNull(row)) return AnsiString();
    switch (FColumn->Storage()) {
    case TStorage::Text:
        return AnsiString(FColumn->Text(row));
    case TStorage::Int32:
        return IntToStr(FColumn->Int32(row));
    case TStorage::Int64:
        return IntToStr(FColumn->Int64(row));
    case TStorage::Float64: {
        char buf[64];
        // As printf's "%.17g" in the C locale, whatever locale the program runs under.
        const auto r =
            std::to_chars(buf, buf + sizeof buf, FColumn->Float64(row), std::chars_format::general, 17);
        return AnsiString(buf, r.ptr);
    }
    }
    return AnsiString();
}

TMovementRows::TMovementRows(const TClientDataSet& movements) {
    if (const auto& packet = movements.Packet()) *this = TMovementRows(*packet);
}

TMovementRows::TMovementRows(const TDataPacket& p) {
    const TDataPacket* packet = &p;
    Packet = packet;
    RowCount = packet->RowCount();
    for (size_t i = 0; i < kMovementColumns.size(); ++i) {
        const int index = packet->FindField(kMovementColumns[i].FieldName);
        if (index >= 0)
            Columns[i] = TMovementColumnReader(packet->Column(index),
                                               packet->Fields[static_cast<size_t>(index)].DataType);
    }
}

namespace {
void appendDigits(std::string& out, int value, int width) {
    // Values too wide for the four-byte buffer below, and negative ones, go through snprintf,
    // where width is only a minimum: 12345 at width 4 keeps five digits.
    if (value < 0 || (width == 2 && value > 99) || value > 9999) {
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%0*d", width, value);
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    char buf[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buf[i] = static_cast<char>('0' + value % 10);
    out.append(buf, static_cast<size_t>(width));
}
} // namespace

void AppendInteger(std::string& out, int64_t value) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, static_cast<size_t>(end - buf));
}

void AppendIsoDate(std::string& out, int32_t days) {
    int y = 0, m = 0, d = 0;
    DecodeDate(static_cast<TDateTime>(days), y, m, d);
    appendDigits(out, y, 4);
    out += '-';
    appendDigits(out, m, 2);
    out += '-';
    appendDigits(out, d, 2);
}

void AppendIsoTime(std::string& out, int32_t msOfDay) {
    // The double remainder wraps negative or oversized values into one day: -1000 becomes 86399000
    // ms, written 23:59:59. Fractions of a second are dropped.
    const int s = ((msOfDay % kMsPerDay) + kMsPerDay) % kMsPerDay / 1000;
    appendDigits(out, s / 3600, 2);
    out += ':';
    appendDigits(out, s / 60 % 60, 2);
    out += ':';
    appendDigits(out, s % 60, 2);
}
