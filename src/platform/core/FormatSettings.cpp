/*
 * Derives date and time patterns and separators from the C library's locale data, and formats
 * values with them. The locale's strftime patterns are translated into the system's own letters,
 * and their separators are replaced by "/" and ":" as placeholders. FormatDateTime later puts the
 * actual separators back while it walks a pattern from left to right. The settings are one shared
 * object, so changing it affects later calls that rely on the default argument.
 */
#include "platform/core/FormatSettings.h"

#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>

#include "platform/core/SysUtils.h"

AnsiString PatternFromStrftime(const char* p) {
    AnsiString out;
    for (; p && *p; ++p) {
        if (*p != '%') {
            if (*p == '/' || *p == ':' || *p == '.' || *p == '-' || *p == ' ' || *p == ',')
                out += *p;
            else {
                // Other characters are quoted one by one, so that FormatDateTime does not take a
                // letter such as "d" for a field.
                out += '"';
                out += *p;
                out += '"';
            }
            continue;
        }
        ++p;
        // Skips flags and modifiers between the percent sign and the letter, so "%-d" and "%Od"
        // are both read as "%d".
        while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#')
            ++p;
        switch (*p) {
        case 'd':
            out += "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += "mm";
            break;
        case 'y':
        case 'Y':
        // The two-digit year is widened too: "%d/%m/%y" becomes "dd/mm/yyyy".
        case 'G':
            out += "yyyy";
            break;
        case 'H':
        case 'I':
            // The 12-hour form gets the same letters as the 24-hour one; the presence of "ampm" in
            // the pattern makes FormatDateTime count to twelve.
            out += "hh";
            break;
        case 'k':
        case 'l':
            out += "h";
            break;
        case 'M':
            out += "nn";
            break;
        case 'S':
            out += "ss";
            break;
        case 'p':
        case 'P':
            out += "ampm";
            break;
        case 'T':
            out += "hh:nn:ss";
            break;
        case 'R':
            out += "hh:nn";
            break;
        case 'D':
            out += "mm/dd/yyyy";
            break;
        case 'F':
            out += "yyyy-mm-dd";
            break;
        case 'Z':
        case 'z':
            // Time zones have no counterpart and are dropped. The blank left over in "%H:%M:%S %Z"
            // goes with the final Trim.
            break;
        case '%':
            out += "\"%\"";
            break;
        case '\0':
            // The pattern ended right after a percent sign. Returning here keeps the loop from
            // stepping past the terminator.
            return out;
        default:
            break;
        }
    }
    return Trim(out);
}

namespace {

// The order of the pattern decides, not that of the candidates: "dd.mm.yyyy" gives '.' although
// '/' is listed first.
char firstSeparator(const AnsiString& pattern, const char* candidates, char fallback) {
    for (char c : pattern)
        for (const char* k = candidates; *k; ++k)
            if (c == *k) return c;
    return fallback;
}

} // namespace

TFormatSettings FormatSettingsFromLocale(const char* localeName) {
    TFormatSettings fs;
    locale_t loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, localeName ? localeName : "", nullptr);
    if (!loc) loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "C", nullptr);
    // Without even the "C" locale the defaults of the structure stand.
    if (!loc) return fs;
    AnsiString date = PatternFromStrftime(nl_langinfo_l(D_FMT, loc));
    AnsiString time = PatternFromStrftime(nl_langinfo_l(T_FMT, loc));
    // The strings belong to the locale object, so they are copied before freelocale releases it.
    const AnsiString radix = nl_langinfo_l(RADIXCHAR, loc);
    const AnsiString thousands = nl_langinfo_l(THOUSEP, loc);
    freelocale(loc);
    // The patterns use "/" and ":" for the separators; the separators found become the settings.
    fs.DateSeparator = firstSeparator(date, "/.-", '/');
    fs.TimeSeparator = firstSeparator(time, ":.", ':');
    // Puts the placeholder in: "dd.mm.yyyy" is stored as "dd/mm/yyyy" with '.' as the separator,
    // so a separator changed later takes effect without touching the pattern.
    for (auto& c : date)
        if (c == fs.DateSeparator) c = '/';
    for (auto& c : time)
        if (c == fs.TimeSeparator) c = ':';
    if (!date.empty()) fs.ShortDateFormat = date;
    if (!time.empty()) fs.LongTimeFormat = time;
    // A setting holds a single char, so a separator that is empty or takes several bytes is
    // ignored and the default remains.
    if (radix.size() == 1) fs.DecimalSeparator = radix[0];
    if (thousands.size() == 1) fs.ThousandSeparator = thousands[0];
    return fs;
}

TFormatSettings& FormatSettings() {
    // Read once, on the first call; later changes to the environment's locale are not picked up.
    static TFormatSettings settings = FormatSettingsFromLocale("");
    return settings;
}

AnsiString FormatDateTime(const AnsiString& pattern, TDateTime value, const TFormatSettings& fs) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    // The marker usually follows the hours, so it is looked for before the first field is written.
    bool twelve = pattern.find("ampm") != AnsiString::npos || pattern.find("AMPM") != AnsiString::npos;
    AnsiString out;
    auto num = [&](int v, int width) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        out += buf;
    };
    bool lastWasHour = false;
    size_t i = 0;
    const size_t n = pattern.size();
    // Counts how often the letter at the current position repeats, in either case; the count
    // selects the width.
    auto run = [&](char c) {
        size_t k = i;
        while (k < n && (pattern[k] | 0x20) == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        char c = pattern[i];
        char lc = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            size_t e = pattern.find(c, i + 1);
            // A quote that is never closed makes the rest of the pattern literal.
            if (e == AnsiString::npos) e = n;
            out += pattern.substr(i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        if (lc == 'a' && pattern.compare(i, 4, "ampm") == 0) {
            out += h < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        size_t len = (lc >= 'a' && lc <= 'z') ? run(lc) : 0;
        switch (lc) {
        case 'y':
            if (len <= 2)
                num(y % 100, 2);
            else
                num(y, 4);
            lastWasHour = false;
            break;
        case 'm':
            // "m" means minutes right after an hour field and the month otherwise. Separators and
            // quoted text leave the flag alone, so 14:05 under "hh:mm" gives "14:05", while
            // "dd/mm" gives the month.
            if (lastWasHour)
                num(mi, len >= 2 ? 2 : 1);
            else
                num(mo, len >= 2 ? 2 : 1);
            lastWasHour = false;
            break;
        case 'd':
            num(d, len >= 2 ? 2 : 1);
            lastWasHour = false;
            break;
        case 'h': {
            int hh = h;
            if (twelve) {
                // Hour 0 becomes 12 and hour 13 becomes 1.
                hh = h % 12;
                if (hh == 0) hh = 12;
            }
            num(hh, len >= 2 ? 2 : 1);
            lastWasHour = true;
            break;
        }
        case 'n':
            num(mi, len >= 2 ? 2 : 1);
            lastWasHour = false;
            break;
        case 's':
            num(s, len >= 2 ? 2 : 1);
            lastWasHour = false;
            break;
        case 'z':
            num(ms, len >= 3 ? 3 : 1);
            lastWasHour = false;
            break;
        default:
            // Exactly one character is consumed. The length is 0 for anything but a letter, and
            // without this the loop would never advance.
            len = 1;
            if (c == '/')
                out += fs.DateSeparator;
            else if (c == ':')
                out += fs.TimeSeparator;
            else
                out += c;
            break;
        }
        i += len;
    }
    return out;
}

AnsiString DateToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

AnsiString TimeToStr(TDateTime value, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

AnsiString DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
    AnsiString r = DateToStr(value, fs);
    // Midnight is judged on rounded milliseconds, the same rounding the date uses, so a value a
    // hair before midnight shows the next day's date alone.
    if (DateTimeToMsOfDay(value) != 0) r += " " + TimeToStr(value, fs);
    return r;
}

AnsiString FloatToStr(double value, const TFormatSettings& fs) {
    return FloatToStrGeneral(value, fs.DecimalSeparator);
}
