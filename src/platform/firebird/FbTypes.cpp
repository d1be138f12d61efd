/*
 * Maps a column's Firebird type, subtype, length, scale and character set to a field description
 * paired with the way to decode its value, and converts timestamps in both directions through a
 * day number and the milliseconds of the day. MapColumn starts from an unknown type that each
 * handled case overwrites. A type it doesn't handle yields no value, and SqlTypeName can still
 * name some of those, such as arrays.
 */
#include "platform/firebird/FbTypes.h"

namespace fbtypes {

namespace {
constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetUnicodeFss = 3;
constexpr unsigned kCharSetUtf8 = 4;

unsigned bytesPerChar(unsigned charSet) {
    // Without the mask, a collation in the high byte would send a UTF8 column to the default, and
    // its Size would come out four times too large.
    switch (charSet & 0xFF) {
    case kCharSetUnicodeFss:
        return 3;
    case kCharSetUtf8:
        return 4;
    default:
        return 1;
    }
}
} // namespace

// Digits below a millisecond are cut: 12345 units become 1234 ms, which MsToIscTime would turn
// into 12340.
TDateTime IscTimestampToDateTime(const ISC_TIMESTAMP& ts) {
    return DaysMsToDateTime(IscDateToDays(ts.timestamp_date), IscTimeToMs(ts.timestamp_time));
}

ISC_TIMESTAMP DateTimeToIscTimestamp(TDateTime value) {
    ISC_TIMESTAMP ts;
    ts.timestamp_date = DaysToIscDate(DateTimeToDays(value));
    ts.timestamp_time = MsToIscTime(DateTimeToMsOfDay(value));
    return ts;
}

std::optional<TColumnType> MapColumn(const AnsiString& name, unsigned sqlType, int subType, unsigned length,
                                     int scale, unsigned charSet) {
    TColumnType c{TFieldDesc(name, ftUnknown), TDecode::Null};
    // A negative scale selects a decimal field. Precision is the most digits the storage type is
    // given here, not the declared one: NUMERIC(5,2) held as SQL_LONG with scale -2 gets precision
    // 9 and scale 2. With scale 0 the plain integer type is used.
    auto exact = [&](TDecode plain, TDecode scaled, TFieldType plainType, int precision) {
        if (scale < 0) {
            c.Desc.DataType = ftBCD;
            c.Desc.Precision = precision;
            c.Desc.Scale = -scale;
            c.Decode = scaled;
        } else {
            c.Desc.DataType = plainType;
            c.Decode = plain;
        }
    };
    switch (sqlType) {
    case SQL_SHORT:
        exact(TDecode::Short, TDecode::ScaledShort, ftSmallint, 4);
        break;
    case SQL_LONG:
        exact(TDecode::Long, TDecode::ScaledLong, ftInteger, 9);
        break;
    case SQL_INT64:
        exact(TDecode::Int64, TDecode::ScaledInt64, ftLargeint, 18);
        break;
    case SQL_FLOAT:
        c.Desc.DataType = ftFloat;
        c.Decode = TDecode::Float;
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        c.Desc.DataType = ftFloat;
        c.Decode = TDecode::Double;
        break;
    case SQL_TYPE_DATE:
        c.Desc.DataType = ftDate;
        c.Decode = TDecode::Date;
        break;
    case SQL_TYPE_TIME:
        c.Desc.DataType = ftTime;
        c.Decode = TDecode::Time;
        break;
    case SQL_TIMESTAMP:
        c.Desc.DataType = ftDateTime;
        c.Decode = TDecode::Timestamp;
        break;
    case SQL_TEXT:
        c.Desc.DataType = (charSet & 0xFF) == kCharSetOctets ? ftBytes : ftFixedChar;
        // The length is in bytes and Size in characters: a UTF8 CHAR(10) has length 40, and 40 / 4
        // gives 10.
        c.Desc.Size = static_cast<int32_t>(length / bytesPerChar(charSet));
        c.Decode = TDecode::Text;
        break;
    case SQL_VARYING:
        c.Desc.DataType = (charSet & 0xFF) == kCharSetOctets ? ftVarBytes : ftString;
        c.Desc.Size = static_cast<int32_t>(length / bytesPerChar(charSet));
        c.Decode = TDecode::Varying;
        break;
    case SQL_BLOB:
        c.Desc.DataType = subType == 1 ? ftMemo : ftBlob;
        c.Decode = TDecode::Blob;
        break;
    case SQL_BOOLEAN:
        c.Desc.DataType = ftBoolean;
        c.Decode = TDecode::Boolean;
        break;
    case SQL_NULL:
        c.Desc.DataType = ftString;
        c.Desc.Size = 0;
        c.Decode = TDecode::Null;
        break;
    default:
        return std::nullopt;
    }
    return c;
}

// The names are string literals, so a caller may keep the pointer and must not free it.
const char* SqlTypeName(unsigned sqlType) {
    switch (sqlType) {
    case SQL_TEXT:
        return "CHAR";
    case SQL_VARYING:
        return "VARCHAR";
    case SQL_SHORT:
        return "SMALLINT";
    case SQL_LONG:
        return "INTEGER";
    case SQL_INT64:
        return "BIGINT";
    case SQL_FLOAT:
        return "FLOAT";
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return "DOUBLE PRECISION";
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_BLOB:
        return "BLOB";
    case SQL_ARRAY:
        return "ARRAY";
    case SQL_BOOLEAN:
        return "BOOLEAN";
    case SQL_NULL:
        return "NULL";
    default:
        return "unknown";
    }
}

} // namespace fbtypes
