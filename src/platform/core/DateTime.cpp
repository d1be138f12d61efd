/*
 * Turns calendar dates and clock times into day-count doubles and back. Encoding validates its
 * input and then counts days in 400-year eras; decoding first splits a value into whole days and
 * milliseconds, then breaks each part down. Both halves of that split round the same way, so date
 * and time agree near midnight. The clock functions build on the encoders and give local time.
 */
#include "platform/core/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/core/Exception.h"

namespace {

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly, so it must be 1 to 12; IsValidDate tests the month
    // before calling here.
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1899-12-30 of a proleptic Gregorian date (civil-from-days algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end of a year. January and
    // February therefore belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Gives the day within the March-based year: 1 March is 0, 1 April is 31. For 30 December 1899
    // it is 304, and the whole sum comes to day 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569; // 1970-01-01 is day 25569
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z -= 25569;
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so that the last day of a
    // leap year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Uses the month just computed, so it has to come after it: January and February go back to
    // the following calendar year.
    y = static_cast<int>(yy + (m <= 2));
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (!IsValidDate(year, month, day)) return false;
    // Written only for a valid date; on failure the caller's variable keeps its old value.
    out = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime out;
    if (!TryEncodeDate(year, month, day, out)) throw EConvertError("Invalid argument to date encode");
    return out;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        throw EConvertError("Invalid argument to time encode");
    // For example, 06:00 is 21,600,000 ms, or 0.25 of a day. Hour 24 is refused, so the result
    // stays below 1.
    return (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / kMsPerDay;
}

int32_t DateTimeToDays(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return 0;
    // The date part is the whole number of days toward zero; a negative value's fraction is
    // still a time of day.
    double ms = std::round(std::fabs(value - std::trunc(value)) * kMsPerDay);
    int32_t days = static_cast<int32_t>(std::trunc(value));
    // Rounding can fill up the day: 1.9999999999 rounds to 86,400,000 ms and counts as day 2 at
    // midnight. DateTimeToMsOfDay returns 0 in the same case, so the two must keep the same
    // rounding and limits.
    if (ms >= kMsPerDay) days += value < 0 ? -1 : 1;
    return days;
}

int32_t DateTimeToMsOfDay(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return 0;
    double ms = std::round(std::fabs(value - std::trunc(value)) * kMsPerDay);
    if (ms >= kMsPerDay) ms = 0;
    return static_cast<int32_t>(ms);
}

TDateTime DaysMsToDateTime(int32_t days, int32_t msOfDay) {
    double frac = static_cast<double>(msOfDay) / kMsPerDay;
    // Below day 0 the fraction grows away from zero: day -1 at 06:00 is -1.25, not -0.75. This
    // matches how DateTimeToDays and DateTimeToMsOfDay split a value.
    return days >= 0 ? days + frac : days - frac;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    civilFromDays(DateTimeToDays(value), year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms) {
    int32_t t = DateTimeToMsOfDay(value);
    ms = t % 1000;
    t /= 1000;
    second = t % 60;
    t /= 60;
    minute = t % 60;
    hour = t / 60;
}

TDateTime Now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t tt = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&tt, &local);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Adding the time is right only for day 0 and later. A leap second can appear as 60, which
    // EncodeTime would reject, hence the cap at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms);
}

TDateTime Date() {
    return std::trunc(Now());
}
