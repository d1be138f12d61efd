// Finds the named parameter markers (a colon and a name) of a statement text, by the one set of
// rules that both the parameter list of a query and the binding of the direct database path use.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

struct TParamMarker {
    AnsiString Name;     // without the colon, and without the quotes of a quoted name
    size_t Position = 0; // offset of the colon
    size_t Length = 0;   // the colon and the name's text as written (quotes included)
};

// The markers in the order of the text. Quote characters (' " `) switch a literal flag, whichever
// opened it; no marker starts inside a literal. "::" is no marker. A name ends before a space,
// comma, semicolon, closing parenthesis, CR, LF or the end of the text, unless that character is
// inside a quoted part of the name.
std::vector<TParamMarker> ScanParamMarkers(std::string_view sql);
