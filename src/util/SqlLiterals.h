// Numbers written as SQL literals: a decimal point and four decimals, whatever the user's
// regional decimal separator is.
#pragma once

#include "platform/core/Cp1252.h"

// The value rounded to four decimals (halves away from zero), at least one digit before the
// point, no thousands separators, a leading minus sign when negative: 1.23456 -> "1.2346",
// 0 -> "0.0000", -0.25 -> "-0.2500". A value that rounds to zero is "0.0000". Infinities and
// NaN have no literal: EConvertError.
AnsiString FloatToSQL(double value);
