// Reading fields out of an application/x-www-form-urlencoded body byte for byte: '+' is a space,
// %XX the byte XX, a stray '%' stays as it is; the bytes stay Windows-1252 as the client sent
// them. Only the field asked for is decoded: the body is scanned in place, so a body of many
// tiny fields costs no more memory than the body itself.
#pragma once

#include <optional>
#include <string_view>

#include "platform/core/Cp1252.h"

// The decoded value of the first field whose decoded name is exactly `name`, or none. A field
// without '=' has an empty value.
std::optional<AnsiString> FormValue(std::string_view body, std::string_view name);
