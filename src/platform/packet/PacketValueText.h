// The text forms of values in the XML data packet: integers, floats, booleans, exact decimals,
// dates (yyyymmdd), times (hh:nn:sssss), date-times and Base64. Parsers return false on text
// of another form; formatters append to a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"

namespace packet {

bool ParseInt64(std::string_view s, int64_t& out); // optional sign, decimal digits
bool ParseDouble(std::string_view s, double& out); // C locale, exponent allowed
bool ParseBoolean(std::string_view s, bool& out);  // TRUE / FALSE (any case), 1 / 0
// yyyymmdd -> days since 1899-12-30.
bool ParseDate(std::string_view s, int32_t& days);
// hh:nn: and five digits (seconds x 1000 + milliseconds), or hh:nn:ss -> ms of day.
bool ParseTime(std::string_view s, int32_t& msOfDay);
// yyyymmdd, or yyyymmddThh:nn:sssss.
bool ParseDateTime(std::string_view s, TDateTime& out);

enum class TFixedParse : uint8_t { Ok, Syntax, TooManyDecimals, Overflow };
// An exact decimal ([-]digits[.digits]) as an integer scaled by 10^scale (0 <= scale <= 18).
// Decimals beyond the scale are accepted only when they are zeros.
TFixedParse ParseFixed(std::string_view s, int32_t scale, int64_t& scaled);

// Base64, whitespace between the groups ignored.
bool DecodeBase64(std::string_view s, std::string& out);
void AppendBase64(std::string& out, std::string_view bytes);

void AppendInt(std::string& out, int64_t v);
void AppendDouble(std::string& out, double v); // shortest text that reads back the same value
// "-", the integer digits, "." and exactly scale decimals (no point when scale is 0).
void AppendFixed(std::string& out, int64_t scaled, int32_t scale);
// false when the date is outside the years 1 to 9999.
bool AppendDate(std::string& out, int32_t days);
void AppendTime(std::string& out, int32_t msOfDay);
// The date alone when the time is exactly midnight.
bool AppendDateTime(std::string& out, TDateTime value);

} // namespace packet
