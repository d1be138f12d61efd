// The body of a form post (application/x-www-form-urlencoded) as the web server expects it.
#pragma once

#include <vector>

#include "platform/core/Cp1252.h"

struct TFormField {
    AnsiString Name, Value;
};

// name=value& for every field in order. Each byte of a value is kept when it is an ASCII letter
// or digit, a space becomes '+', every other byte becomes '%' and two upper-case hex digits;
// names are written as they stand.
AnsiString EncodeFormBody(const std::vector<TFormField>& fields);
