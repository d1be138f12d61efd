// How Firebird's column types become field types of a data packet, and the conversions between
// Firebird's date and time encodings and the system's (days since 1899-12-30, ms of the day).
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <optional>

#include "platform/dataset/DataPacket.h"

namespace fbtypes {

// Days between Firebird's day 0 (1858-11-17) and the system's (1899-12-30).
constexpr int32_t kIscDateDelta = 15018;
// Firebird counts times in units of 1/10000 s.
constexpr int32_t kIscTimeUnitsPerMs = 10;

inline int32_t IscDateToDays(ISC_DATE d) {
    return d - kIscDateDelta;
}
inline ISC_DATE DaysToIscDate(int32_t days) {
    return days + kIscDateDelta;
}
inline int32_t IscTimeToMs(ISC_TIME t) {
    return static_cast<int32_t>(t / kIscTimeUnitsPerMs);
}
inline ISC_TIME MsToIscTime(int32_t ms) {
    return static_cast<ISC_TIME>(ms) * kIscTimeUnitsPerMs;
}
TDateTime IscTimestampToDateTime(const ISC_TIMESTAMP& ts);
ISC_TIMESTAMP DateTimeToIscTimestamp(TDateTime value);

// How a column's value is read from the message buffer.
enum class TDecode : uint8_t {
    Short, // SQL_SHORT, scale 0
    Long,  // SQL_LONG, scale 0
    Int64, // SQL_INT64, scale 0
    ScaledShort,
    ScaledLong,
    ScaledInt64, // NUMERIC/DECIMAL: a scaled int64
    Float,       // SQL_FLOAT
    Double,      // SQL_DOUBLE, SQL_D_FLOAT
    Date,        // SQL_TYPE_DATE
    Time,        // SQL_TYPE_TIME
    Timestamp,   // SQL_TIMESTAMP
    Text,        // SQL_TEXT: fixed length, blanks kept
    Varying,     // SQL_VARYING
    Blob,        // SQL_BLOB: read whole
    Boolean,     // SQL_BOOLEAN
    Null,        // SQL_NULL: always null
};

struct TColumnType {
    TFieldDesc Desc;
    TDecode Decode;
};

// The field description of a column, or nothing for a type that no field can hold (arrays).
// charSet is the metadata's character set (collation in the high byte is ignored).
std::optional<TColumnType> MapColumn(const AnsiString& name, unsigned sqlType, int subType, unsigned length,
                                     int scale, unsigned charSet);

// The name of a Firebird type, for messages.
const char* SqlTypeName(unsigned sqlType);

} // namespace fbtypes
