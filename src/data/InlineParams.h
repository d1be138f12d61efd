// Writing the values of a statement's parameters into its text as SQL literals, so that the
// statement can travel to the web server as one self-contained text.
#pragma once

#include "platform/core/Cp1252.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/Params.h"

// The statement with CR and LF turned into spaces, "=:" into "= :", and every reference
// ":Name" of each parameter (first to last, names compared with A-Z folded, delimited by
// WordDelimiters) replaced by the parameter's literal. Literals written in are never searched
// again. A value that has no literal of its parameter's kind fails with a conversion error
// (EConvertError or EVariantError) and nothing is returned.
AnsiString InlineParams(const AnsiString& sql, const TParams& params,
                        const TFormatSettings& fs = FormatSettings());

// The literal of one parameter by its DataType: quoted text, integer text, a number with a
// decimal point, a quoted date 'mm/dd/yyyy' or a quoted time of day.
AnsiString ParamLiteral(const TParam& param, const TFormatSettings& fs = FormatSettings());
