/*
 * Converts single values between the text of the XML packet and the integers, doubles and day or
 * millisecond counts held in memory. Each parser must use up its whole text and answers false, or
 * an error code for exact decimals, when it cannot. Date-times are built from the date and time
 * functions, on the parsing and on the writing side. Range checks come before the narrowing casts,
 * so a number too large is refused rather than wrapped.
 */
#include "platform/packet/PacketValueText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace packet {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// n decimal digits at s (which holds at least n characters).
bool digits(const char* s, int n, int& out) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Writes from the last digit back, padding with zeros: 7 in two digits gives "07". The value must
// not be negative, n is at most 8, and digits beyond n are lost.
void appendDigits(std::string& out, int v, int n) {
    char buf[8];
    for (int i = n - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.append(buf, static_cast<size_t>(n));
}

// The index is the exponent. 10^18 is the largest power of ten that fits in int64_t, hence the
// scale limit of 18 in ParseFixed.
constexpr int64_t kPow10[19] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000,
                                100000000000000000,
                                1000000000000000000};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

bool ParseInt64(std::string_view s, int64_t& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    uint64_t v = 0;
    // The negative side reaches one further: 2^63 is a valid magnitude only with a minus sign.
    const uint64_t limit = neg ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) return false;
        unsigned d = static_cast<unsigned>(s[i] - '0');
        // Tests v * 10 + d <= limit without overflowing. With v = 922337203685477580 and the
        // positive limit, a digit 7 still passes and an 8 is refused.
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
    }
    // Negating in unsigned arithmetic also works for 2^63, whose positive value int64_t cannot
    // hold.
    out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

bool ParseDouble(std::string_view s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    // std::from_chars does not accept a leading plus sign.
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, out);
    // Text left over is an error, so "1.5x" fails although 1.5 was read; out may then have been
    // changed.
    return r.ec == std::errc() && r.ptr == e;
}

bool ParseBoolean(std::string_view s, bool& out) {
    auto same = [&](std::string_view word) {
        if (s.size() != word.size()) return false;
        // Setting bit 0x20 lowers an ASCII letter: 'T' (0x54) becomes 't' (0x74). The words
        // compared must therefore be in lower case.
        for (size_t i = 0; i < s.size(); ++i)
            if ((s[i] | 0x20) != word[i]) return false;
        return true;
    };
    if (same("true") || s == "1") {
        out = true;
        return true;
    }
    if (same("false") || s == "0") {
        out = false;
        return true;
    }
    return false;
}

bool ParseDate(std::string_view s, int32_t& days) {
    int y, m, d;
    // The length is tested first because digits() reads without a bound of its own.
    if (s.size() != 8 || !digits(s.data(), 4, y) || !digits(s.data() + 4, 2, m) ||
        !digits(s.data() + 6, 2, d))
        return false;
    TDateTime v;
    // Refuses days the calendar lacks, such as 20230229. A valid date gives whole days: 19000101
    // is day 2.
    if (!TryEncodeDate(y, m, d, v)) return false;
    days = static_cast<int32_t>(v);
    return true;
}

bool ParseTime(std::string_view s, int32_t& msOfDay) {
    int h, n, ms;
    if (s.size() != 11 && s.size() != 8) return false;
    if (!digits(s.data(), 2, h) || s[2] != ':' || !digits(s.data() + 3, 2, n) || s[5] != ':') return false;
    if (s.size() == 11) {
        if (!digits(s.data() + 6, 5, ms)) return false;
    } else {
        if (!digits(s.data() + 6, 2, ms)) return false;
        ms *= 1000;
    }
    if (h > 23 || n > 59 || ms > 59999) return false;
    // "12:34:56789" gives (12 * 60 + 34) * 60000 + 56789 = 45296789; "12:34:56" gives 45296000.
    msOfDay = (h * 60 + n) * 60000 + ms;
    return true;
}

bool ParseDateTime(std::string_view s, TDateTime& out) {
    int32_t days = 0, ms = 0;
    if (!ParseDate(s.substr(0, 8), days)) return false;
    if (s.size() > 8) {
        if (s[8] != 'T' && s[8] != 't') return false;
        // A text that ends at the T leaves an empty time, which ParseTime refuses.
        if (!ParseTime(s.substr(9), ms)) return false;
    }
    out = DaysMsToDateTime(days, ms);
    return true;
}

TFixedParse ParseFixed(std::string_view s, int32_t scale, int64_t& scaled) {
    if (scale < 0 || scale > 18) return TFixedParse::Syntax;
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // The magnitude is gathered in 128 bits; 19 integer digits plus 18 decimals stay far inside.
    unsigned __int128 v = 0;
    const unsigned __int128 limit =
        neg ? (unsigned __int128)1 << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    bool anyDigit = false, overflow = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        anyDigit = true;
        if (!overflow) {
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
            // Once past the limit v stops growing, but the scan goes on so that a syntax error
            // later in the text is still found.
            if (v > limit) overflow = true;
        }
    }
    int32_t decimals = 0;
    bool extra = false;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && isDigit(s[i]); ++i) {
            anyDigit = true;
            if (decimals < scale) {
                if (!overflow) v = v * 10 + static_cast<unsigned>(s[i] - '0');
                ++decimals;
            } else if (s[i] != '0') {
                extra = true;
            }
        }
    }
    // "5." and ".5" pass, while "." and a sign alone do not. Syntax is reported before surplus
    // decimals, and those before overflow.
    if (!anyDigit || i != s.size()) return TFixedParse::Syntax;
    if (extra) return TFixedParse::TooManyDecimals;
    // Fills up the missing decimals: "12.5" at scale 2 has gathered 125 with one decimal, and
    // times 10 gives 1250.
    if (!overflow) v *= static_cast<uint64_t>(kPow10[scale - decimals]);
    if (overflow || v > limit) return TFixedParse::Overflow;
    scaled = neg ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : static_cast<int64_t>(v);
    return TFixedParse::Ok;
}

bool DecodeBase64(std::string_view s, std::string& out) {
    // Built once, on the first call; -1 marks the characters outside the alphabet.
    static const auto kTable = [] {
        struct T {
            int v[256];
        } t{};
        for (auto& x : t.v)
            x = -1;
        for (int i = 0; i < 64; ++i)
            t.v[static_cast<unsigned char>(kBase64[i])] = i;
        return t;
    }();
    out.clear();
    out.reserve(s.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0, pad = 0;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        int d = kTable.v[c];
        if (d < 0 || pad) return false; // no data after the padding
        // Old bits move out at the top of acc; just the lowest "bits" of them are still to be
        // written.
        acc = (acc << 6) | static_cast<uint32_t>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Leftover bits must be the zero fill of a final partial group, with matching padding.
    if (bits >= 6 || (acc & ((1u << bits) - 1)) != 0) return false;
    // Padding may be missing, but if present it must fit. "TQ==" leaves 4 bits and needs two
    // signs, "TWE=" leaves 2 bits and needs one.
    if (pad && pad != (bits == 4 ? 2 : bits == 2 ? 1 : -1)) return false;
    return true;
}

void AppendBase64(std::string& out, std::string_view bytes) {
    size_t i = 0, n = bytes.size();
    auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= n; i += 3) {
        uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
        char q[4] = {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], kBase64[v & 63]};
        out.append(q, 4);
    }
    // One byte left over makes two characters and "==", two bytes make three and "=": "M" becomes
    // "TQ==".
    if (n - i == 1) {
        uint32_t v = b(i) << 16;
        char q[4] = {kBase64[v >> 18], kBase64[(v >> 12) & 63], '=', '='};
        out.append(q, 4);
    } else if (n - i == 2) {
        uint32_t v = b(i) << 16 | b(i + 1) << 8;
        char q[4] = {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], '='};
        out.append(q, 4);
    }
}

void AppendInt(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendDouble(std::string& out, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendFixed(std::string& out, int64_t scaled, int32_t scale) {
    // The magnitude is taken unsigned so that the lowest int64_t can be negated too; the sign is
    // written apart.
    uint64_t u = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    std::string_view d(buf, static_cast<size_t>(r.ptr - buf));
    if (scaled < 0) out.push_back('-');
    if (scale <= 0) {
        out.append(d);
        return;
    }
    size_t s = static_cast<size_t>(scale);
    // With no digit left for the integer part a zero stands there: -5 at scale 2 gives "-0.05",
    // while 12345 gives "123.45".
    if (d.size() <= s) {
        out.push_back('0');
        out.push_back('.');
        out.append(s - d.size(), '0');
        out.append(d);
    } else {
        out.append(d.substr(0, d.size() - s));
        out.push_back('.');
        out.append(d.substr(d.size() - s));
    }
}

bool AppendDate(std::string& out, int32_t days) {
    int y, m, d;
    DecodeDate(days, y, m, d);
    // The day number must also come back unchanged from DateTimeToDays. Nothing has been appended
    // when this fails.
    if (!IsValidDate(y, m, d) || DateTimeToDays(days) != days) return false;
    appendDigits(out, y, 4);
    appendDigits(out, m, 2);
    appendDigits(out, d, 2);
    return true;
}

// The reverse of ParseTime: 45296789 gives 12, 34 and 56789. Expects a value from 0 up to less
// than a day.
void AppendTime(std::string& out, int32_t msOfDay) {
    int32_t t = msOfDay;
    appendDigits(out, t / 3600000, 2);
    out.push_back(':');
    appendDigits(out, t / 60000 % 60, 2);
    out.push_back(':');
    appendDigits(out, t % 60000, 5);
}

bool AppendDateTime(std::string& out, TDateTime value) {
    // Infinities and NaN have no day number, so they are refused before the conversion.
    if (!std::isfinite(value)) return false;
    if (!AppendDate(out, DateTimeToDays(value))) return false;
    int32_t ms = DateTimeToMsOfDay(value);
    if (ms != 0) {
        out.push_back('T');
        AppendTime(out, ms);
    }
    return true;
}

} // namespace packet
