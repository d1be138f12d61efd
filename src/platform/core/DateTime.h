// Date-time values as the system counts them: a double of days since 30 December 1899 (day 0),
// the time of day as the fraction of a day. Encoding, decoding and the clock.
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"

using TDateTime = double;

constexpr int32_t kMsPerDay = 86'400'000;
// Day number of 1899-12-30 when 0001-01-01 is day 1.
constexpr int32_t kDateDelta = 693594;

bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day); // EConvertError on an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int ms);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms);

// Whole days of a value (its date part) and milliseconds of its time of day.
int32_t DateTimeToDays(TDateTime value);
int32_t DateTimeToMsOfDay(TDateTime value);
TDateTime DaysMsToDateTime(int32_t days, int32_t msOfDay);

TDateTime Now();
TDateTime Date();
