/*
 * Turns a statement and its parameters into one text. InlineParams first evens out the statement's
 * line ends and "=:", then takes the parameters in order: ParamLiteral picks the literal by
 * DataType through the conversion helpers, and replaceReferences cuts the text at each reference
 * and puts the literal between the cuts. The text travels as pieces marked as statement or
 * literal, so a value that looks like a reference, such as ":B", stays as it is when B's turn
 * comes. A failing conversion throws before the pieces are joined.
 */
#include "data/InlineParams.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "util/DelimitedWords.h"
#include "util/SqlLiterals.h"

namespace {

// The earliest and latest day a four-digit year can write: 01/01/0001 and 12/31/9999.
constexpr double kFirstDay = -693593;
// Exclusive end: 12/31/9999 is day 2958465, so 2958465.75, 18:00 on that day, still passes.
constexpr double kLastDayEnd = 2958466;

[[noreturn]] void cannotConvert(const TVariant& v, const char* target) {
    throw EVariantError(AnsiString("Could not convert variant of type (") + VarTypeName(v.VarType()) +
                        ") into type (" + target + ")");
}

bool isPlainNumber(const TVariant& v) {
    switch (v.VarType()) {
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Currency:
        return true;
    default:
        return false;
    }
}

// An optional minus, then digits only: "-12" and "007" pass, while "", "-", "+5" and "1.0" do not.
// The length is not limited, so digits beyond 64 bits pass too.
bool isIntegerText(std::string_view s) {
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The value taken as a number: integers, floats, currency, date-times and numeric text;
// unassigned counts as 0.
double asNumber(const TVariant& v, const TFormatSettings& fs) {
    switch (v.VarType()) {
    case TVarType::Empty:
        return 0;
    case TVarType::String:
    case TVarType::FMTBcd: {
        double d;
        // Text is read with the decimal separator of the settings, although numbers are written
        // with a point: under a comma setting "1,5" gives 1.5.
        if (!TryStrToFloat(v.RawText(), d, fs.DecimalSeparator))
            throw EConvertError("'" + v.RawText() + "' is not a valid floating point value");
        return d;
    }
    case TVarType::Null:
    case TVarType::Boolean:
    case TVarType::Bytes:
        cannotConvert(v, "Double");
    default: {
        double d = v.AsDouble();
        if (!std::isfinite(d))
            throw EConvertError("'" + FloatToStrGeneral(d, '.') + "' is not a valid number");
        return d;
    }
    }
}

// Days count from 12/30/1899, so an unassigned value, 0 in asNumber, becomes that date. The range
// check keeps the year within the four digits dateText writes.
TDateTime asDateTime(const TVariant& v, const TFormatSettings& fs) {
    double d = asNumber(v, fs);
    if (d < kFirstDay || d >= kLastDayEnd)
        throw EConvertError("'" + FloatToStrGeneral(d, '.') + "' is not a valid date");
    return d;
}

AnsiString twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// mm/dd/yyyy. The database reads a date with "/" or "-" month first, but one with "." day
// first, so any separator other than those two is written as "/".
AnsiString dateText(TDateTime value, const TFormatSettings& fs) {
    char sep = fs.DateSeparator == '-' ? '-' : '/';
    int y, m, d;
    DecodeDate(value, y, m, d);
    char year[16];
    std::snprintf(year, sizeof year, "%04d", y);
    return twoDigits(m) + sep + twoDigits(d) + sep + year;
}

AnsiString quoted(std::string_view text) {
    AnsiString r = "'";
    for (char c : text) {
        // An apostrophe is doubled so that it does not end the SQL literal: O'Neil becomes
        // 'O''Neil'.
        if (c == '\'') r += '\'';
        r += c;
    }
    r += '\'';
    return r;
}

// The text form of a value as the quoted kinds write it.
AnsiString textForm(const TVariant& v, const TFormatSettings& fs) {
    switch (v.VarType()) {
    case TVarType::Empty:
        return "";
    case TVarType::String:
    case TVarType::FMTBcd:
        return v.RawText();
    case TVarType::Single:
    case TVarType::Double:
    case TVarType::Currency:
        return FloatToStrGeneral(v.RawFloat(), '.');
    case TVarType::Date:
    case TVarType::SQLTimeStamp: {
        TDateTime t = asDateTime(v, fs);
        AnsiString r = dateText(t, fs);
        int h, mi, s, ms;
        DecodeTime(t, h, mi, s, ms);
        // Exact midnight is written as the date alone. Milliseconds count in this test but are not
        // written.
        if (h || mi || s || ms) r += " " + twoDigits(h) + ":" + twoDigits(mi) + ":" + twoDigits(s);
        return r;
    }
    case TVarType::Null:
    case TVarType::Bytes:
        cannotConvert(v, "String");
    default:
        return v.AsString(); // integers in decimal, booleans as True / False
    }
}

// The text form of a value as the integer kinds write it: it must be an integer.
AnsiString integerText(const TVariant& v, const TFormatSettings& fs) {
    if (v.IsEmpty()) return "";
    if (v.IsIntegral()) return IntToStr(v.AsInt64());
    if (v.VarType() == TVarType::Null || v.VarType() == TVarType::Bytes) cannotConvert(v, "Integer");
    if (isPlainNumber(v)) {
        double d = v.RawFloat();
        // The limit lies below 2^63, about 9.22e18, so the cast cannot overflow. 3.0 gives 3,
        // while 2.5 goes on to the error below.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return IntToStr(static_cast<int64_t>(d));
    }
    AnsiString text = textForm(v, fs);
    if ((v.VarType() == TVarType::String || v.VarType() == TVarType::FMTBcd) && isIntegerText(text))
        return text;
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// The text of the statement in pieces: statement text, which is searched, and literals
// written in, which are not.
struct TPiece {
    AnsiString Text;
    bool Literal = false;
};

// Replaces the references of one parameter in the statement pieces.
std::vector<TPiece> replaceReferences(std::vector<TPiece>& pieces, std::string_view foldedWord,
                                      const AnsiString& literal) {
    std::vector<TPiece> out;
    out.reserve(pieces.size() + 2);
    // The last character written so far, or -1 at the very start. Empty pieces, such as the
    // literal of an unassigned integer parameter, are passed over.
    auto lastChar = [&]() -> int {
        for (auto p = out.rbegin(); p != out.rend(); ++p)
            if (!p->Text.empty()) return static_cast<unsigned char>(p->Text.back());
        return -1;
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].Literal) {
            out.push_back(std::move(pieces[i]));
            continue;
        }
        // The first character after this piece. With lastChar it lets a reference at the edge of a
        // piece be tested against its real neighbours. Only later pieces are read, because earlier
        // literals have been moved out.
        int after = -1;
        for (size_t j = i + 1; j < pieces.size() && after < 0; ++j)
            if (!pieces[j].Text.empty()) after = static_cast<unsigned char>(pieces[j].Text.front());
        std::string_view text = pieces[i].Text;
        // Folding A-Z keeps the length, so an offset found in the folded copy also cuts the
        // original text.
        AnsiString folded = LowerCaseAscii(text);
        size_t rest = 0;
        for (;;) {
            std::string_view part = text.substr(rest);
            size_t at = FindDelimitedWordFrom(part, std::string_view(folded).substr(rest), foldedWord, 0,
                                              WordDelimiters, {lastChar(), after});
            if (at == std::string_view::npos) break;
            if (at > 0) out.push_back({AnsiString(part.substr(0, at)), false});
            out.push_back({literal, true});
            // For "x = :Id" the match is at 4: "x = " goes out as text, the literal follows, and
            // rest becomes 7.
            rest += at + foldedWord.size();
        }
        if (rest < text.size()) out.push_back({AnsiString(text.substr(rest)), false});
    }
    return out;
}

} // namespace

AnsiString ParamLiteral(const TParam& param, const TFormatSettings& fs) {
    const TVariant& v = param.Value();
    switch (param.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftBytes:
    case ftVarBytes:
        return integerText(v, fs);
    case ftFloat:
    case ftCurrency:
        return FloatToSQL(asNumber(v, fs));
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
        // Only the day is written, for all three types: 45000.75 gives '03/15/2023'.
        return "'" + dateText(asDateTime(v, fs), fs) + "'";
    case ftTime:
        return quoted(FormatDateTime(fs.LongTimeFormat, asDateTime(v, fs), fs));
    default:
        return quoted(textForm(v, fs));
    }
}

AnsiString InlineParams(const AnsiString& sql, const TParams& params, const TFormatSettings& fs) {
    AnsiString text;
    text.reserve(sql.size() + 16);
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        // CR LF becomes two spaces, which keeps words on neighbouring lines apart.
        if (c == '\r' || c == '\n') c = ' ';
        text += c;
        if (c == '=' && i + 1 < sql.size() && sql[i + 1] == ':') text += ' ';
    }
    std::vector<TPiece> pieces{{std::move(text), false}};
    for (const TParam& p : params) {
        // The literal is made before any reference is looked for, so a value that cannot be
        // converted fails even when the statement does not use the parameter.
        AnsiString literal = ParamLiteral(p, fs);
        pieces = replaceReferences(pieces, LowerCaseAscii(":" + p.Name), literal);
    }
    AnsiString result;
    for (const TPiece& p : pieces)
        result += p.Text;
    return result;
}
