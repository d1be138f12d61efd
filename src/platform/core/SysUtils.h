// Text and number routines of the runtime the system is written against: case folding,
// trimming, integer and float conversion with the runtime's own error messages, the operating
// system's error texts. Numbers are read and written the same way under any locale.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/Cp1252.h"

// Folds A-Z only; every other byte stays as it is.
AnsiString LowerCaseAscii(std::string_view s);
AnsiString UpperCaseAscii(std::string_view s);
// Folds the letters of Windows-1252 too (accented capitals and small letters).
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
// Case-insensitive equality, Windows-1252 letters folded.
bool SameText(std::string_view a, std::string_view b);

// Removes characters with codes 0 to 32 from both ends / the start / the end.
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// Decimal, or hexadecimal after "$", "0x" or "0X"; optional leading blanks and sign.
bool TryStrToInt(std::string_view s, int32_t& out);
bool TryStrToInt64(std::string_view s, int64_t& out);
// EConvertError "'<s>' is not a valid integer value" when the text is no 32-bit integer.
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
AnsiString IntToStr(int64_t v);

// Floating-point text with the given decimal separator; '.' and the separator are both accepted.
bool TryStrToFloat(std::string_view s, double& out, char decimalSeparator);
// Shortest general form with up to 15 significant digits, the given decimal separator.
AnsiString FloatToStrGeneral(double v, char decimalSeparator);

// The operating system's text for an errno value, in the language of the program's locale.
AnsiString SysErrorMessage(int error);
