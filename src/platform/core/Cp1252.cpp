#include "platform/core/Cp1252.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace cp1252 {
namespace {

// Code points of bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks the sequence length by magnitude, then puts the top bits in the lead byte and six bits in
// each following byte. The euro sign, 0x20AC, takes three bytes: E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The well-formed UTF-8 sequence at s[i] (no overlong form, no surrogate, at most U+10FFFF):
// its code point and length, or false.
bool decodeUtf8At(std::string_view s, size_t i, char32_t& cp, size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t min;
    if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        len = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        len = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        len = 4;
        min = 0x10000;
    } else {
        return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (cc & 0x3F);
    }
    return cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// UTF-8 sequences decoded, every other byte kept as the Windows-1252 byte it already is.
AnsiString fromUtf8OrAnsi(std::string_view s, unsigned char replacement) {
    AnsiString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        size_t len;
        if (static_cast<unsigned char>(s[i]) >= 0x80 && decodeUtf8At(s, i, cp, len)) {
            out += static_cast<char>(fromCodePoint(cp, replacement));
            i += len;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// The text in the codeset converted by iconv; nothing when iconv does not know the codeset.
bool fromCodeset(std::string_view s, const char* codeset, unsigned char replacement, AnsiString& out) {
    iconv_t cd = iconv_open("WINDOWS-1252", codeset);
    // iconv_open's failure is the handle (iconv_t)-1.
    if (reinterpret_cast<intptr_t>(cd) == -1) return false;
    out.clear();
    char buffer[256];
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    while (inLeft > 0) {
        char* to = buffer;
        size_t toLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<size_t>(to - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character without a Windows-1252 form, or a byte that is no character.
            out += static_cast<char>(replacement);
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return true;
}

} // namespace

AnsiString fromSystem(std::string_view text, unsigned char replacement) {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 ||
        std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return fromUtf8OrAnsi(text, replacement);
    AnsiString out;
    if (fromCodeset(text, codeset, replacement, out)) return out;
    return fromUtf8OrAnsi(text, replacement);
}

char32_t toCodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Only 0x80..0x9F needs the search, since elsewhere byte and code point are equal. 0x20AC is entry
// 0 and gives 0x80; code point 0x80 itself is not in the table and gives the replacement.
unsigned char fromCodePoint(char32_t cp, unsigned char replacement) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return replacement;
}

std::string toUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 8);
    appendUtf8(out, ansi);
    return out;
}

void appendUtf8(std::string& out, std::string_view ansi) {
    for (unsigned char c : ansi)
        appendUtf8(out, toCodePoint(c));
}

AnsiString fromUtf8(std::string_view s, unsigned char replacement) {
    AnsiString out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            out += static_cast<char>(replacement);
            ++i;
            continue;
        }
        // The length is checked before any following byte is read, so a sequence cut off by the
        // end of the text is never read past it.
        bool ok = i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // A broken sequence costs one replacement and one byte, and decoding resumes at the very
        // next byte. With '?' as replacement, E2 41 becomes "?A", so the letter after a stray lead
        // byte survives.
        if (!ok) {
            out += static_cast<char>(replacement);
            ++i;
            continue;
        }
        out += static_cast<char>(fromCodePoint(cp, replacement));
        i += len;
    }
    return out;
}

std::u16string toUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    // The code points of this code page all lie below 0x10000, so one unit per byte is enough and
    // no surrogates arise.
    for (unsigned char c : ansi)
        out += static_cast<char16_t>(toCodePoint(c));
    return out;
}

AnsiString fromUtf16(std::u16string_view s, unsigned char replacement) {
    AnsiString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate joins with a low one directly after it: D83D DE00 becomes 0x1F600, and
        // the pair yields one replacement rather than two. An unpaired surrogate stays as it is
        // and has no byte either.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        out += static_cast<char>(fromCodePoint(cp, replacement));
    }
    return out;
}

} // namespace cp1252
