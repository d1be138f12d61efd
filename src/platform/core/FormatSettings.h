// The user's regional settings (date and time forms, separators), read from the locale in one
// place and settable by tests; the grid, the report and the parameter inlining all take them
// from here. Also the date-time formatting that uses them.
#pragma once

#include "platform/core/Cp1252.h"
#include "platform/core/DateTime.h"

struct TFormatSettings {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    // Patterns: d dd m mm yy yyyy for dates, h hh n nn s ss z zzz for times, "/" and ":" stand
    // for the separators above, ampm for a 12-hour clock, text in quotes is literal.
    AnsiString ShortDateFormat = "dd/mm/yyyy";
    AnsiString LongTimeFormat = "hh:nn:ss";
};

// The settings in force. The first call reads them from the user's locale (LC_TIME, LC_NUMERIC).
TFormatSettings& FormatSettings();
// Reads the settings of a named locale ("" = the environment's); unknown locales give "C".
TFormatSettings FormatSettingsFromLocale(const char* localeName);
// Translates a strftime date or time pattern (%d/%m/%Y, %H:%M:%S, ...) into the patterns above.
AnsiString PatternFromStrftime(const char* strftimePattern);

AnsiString FormatDateTime(const AnsiString& pattern, TDateTime value,
                          const TFormatSettings& fs = FormatSettings());
AnsiString DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
// Date, and the time after a space unless it is exactly midnight.
AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
AnsiString FloatToStr(double value, const TFormatSettings& fs = FormatSettings());
