// Conversions between the system's single-byte Windows-1252 text and Unicode (UTF-8, UTF-16).
// Text inside the system is Windows-1252 (AnsiString); these are the only conversion routines,
// used at the edges: Qt widgets, the report, UTF-8 output, and the text the C library hands back.
#pragma once

#include <string>
#include <string_view>

using AnsiString = std::string;

namespace cp1252 {

// The Unicode code point of a Windows-1252 byte. The five unassigned bytes (81, 8D, 8F, 90, 9D)
// map to the C1 control of the same value, so every byte round-trips.
char32_t toCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point, or the replacement when it has none.
unsigned char fromCodePoint(char32_t cp, unsigned char replacement = '?');

std::string toUtf8(std::string_view ansi);
// Appends the UTF-8 form of the text to out (writers that build their output in one buffer).
void appendUtf8(std::string& out, std::string_view ansi);
AnsiString fromUtf8(std::string_view utf8, unsigned char replacement = '?');
std::u16string toUtf16(std::string_view ansi);
AnsiString fromUtf16(std::u16string_view utf16, unsigned char replacement = '?');

// Text made by the C library and the libraries over it: strerror's (in the codeset of the
// thread's locale), the Firebird client's formatted status (its own messages in ASCII, the
// operating system's part by strerror, names and values of a statement in the connection's
// WIN1252, a file name as it was given) and libcurl's error buffer (ASCII around strerror's
// text). Under a UTF-8 or ASCII locale every well-formed UTF-8 sequence is decoded and any other
// byte is taken as Windows-1252 already; under another locale the text is converted from its
// codeset, and what cannot be converted becomes the replacement.
AnsiString fromSystem(std::string_view text, unsigned char replacement = '?');

} // namespace cp1252
