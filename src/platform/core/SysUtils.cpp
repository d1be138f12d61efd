#include "platform/core/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/Exception.h"

namespace {

unsigned char upper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // Accented capitals lie 32 below their small letters. 0xF7 is the division sign inside that
    // range, and 0xDF, the sharp s, lies outside it and stays unchanged.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16; // š œ ž
    if (c == 0xFF) return 0x9F;                             // ÿ
    return c;
}

unsigned char lower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // The mirror of upper1252; here the excluded 0xD7 is the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
    if (c == 0x9F) return 0xFF;
    return c;
}

// Accepts leading blanks, a sign, then decimal digits or hexadecimal ones after "$" or "0x":
// "-$10" is -16. Trailing blanks are refused.
bool parseInt64(std::string_view s, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects empty text as well as a sign or prefix with no digits after it.
    if (i >= s.size()) return false;
    uint64_t v = 0;
    // The negative side reaches one further, so that the smallest 64-bit number can be read.
    const uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                               : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Tests before multiplying, so the product cannot wrap. With 922337203685477580 collected,
        // a final 7 still fits a positive number, and a final 8 only a negative one.
        if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Negating as unsigned avoids signed overflow for the smallest value, whose magnitude has no
    // positive counterpart.
    out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

} // namespace

AnsiString LowerCaseAscii(std::string_view s) {
    AnsiString r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

AnsiString UpperCaseAscii(std::string_view s) {
    AnsiString r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

AnsiString AnsiUpperCase(std::string_view s) {
    AnsiString r(s);
    for (auto& c : r)
        c = static_cast<char>(upper1252(static_cast<unsigned char>(c)));
    return r;
}

AnsiString AnsiLowerCase(std::string_view s) {
    AnsiString r(s);
    for (auto& c : r)
        c = static_cast<char>(lower1252(static_cast<unsigned char>(c)));
    return r;
}

bool SameText(std::string_view a, std::string_view b) {
    // Case mapping turns one byte into one byte, so texts of different lengths cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper1252(static_cast<unsigned char>(a[i])) != upper1252(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

AnsiString TrimLeft(std::string_view s) {
    size_t b = 0;
    // The cast matters where char is signed: without it accented letters would be negative and
    // count as blanks.
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    return AnsiString(s.substr(b));
}

AnsiString TrimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return AnsiString(s.substr(0, e));
}

AnsiString Trim(std::string_view s) {
    // The temporary from TrimRight lives until the whole expression ends, so the view passed to
    // TrimLeft stays valid.
    return TrimLeft(TrimRight(s));
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
    return parseInt64(s, out);
}

bool TryStrToInt(std::string_view s, int32_t& out) {
    int64_t v;
    // Hexadecimal text is a magnitude, not a bit pattern: "$FFFFFFFF" is 4294967295 and does not
    // fit.
    if (!parseInt64(s, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(std::string_view s) {
    int32_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError(FormatMessage("'%s' is not a valid integer value", AnsiString(s)));
    return v;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!TryStrToInt64(s, v))
        throw EConvertError(FormatMessage("'%s' is not a valid integer value", AnsiString(s)));
    return v;
}

AnsiString IntToStr(int64_t v) {
    return std::to_string(v);
}

bool TryStrToFloat(std::string_view s, double& out, char decimalSeparator) {
    AnsiString t = Trim(s);
    if (t.empty() || t.size() > 400) return false;
    for (auto& c : t) {
        if (c == decimalSeparator)
            c = '.';
        else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    // from_chars reads the C form whatever the locale; it takes no '+' of its own.
    const char* first = t.data();
    const char* last = first + t.size();
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

AnsiString FloatToStrGeneral(double v, char decimalSeparator) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    // As printf's "%.15g" in the C locale, whatever locale the program runs under.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    AnsiString text(buf, r.ptr);
    for (auto& c : text)
        if (c == '.') c = decimalSeparator;
    return text;
}

AnsiString SysErrorMessage(int error) {
    char buf[256];
    // The GNU strerror_r: the text, in buf or in a static string of the C library.
    const char* text = strerror_r(error, buf, sizeof buf);
    return cp1252::fromSystem(text ? text : "");
}
