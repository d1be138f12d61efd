// Decoding of an application/x-www-form-urlencoded body into its fields, byte for byte: '+' is
// a space, %XX the byte XX; the bytes stay Windows-1252 as the client sent them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

struct TDecodedField {
    AnsiString Name;
    AnsiString Value;
};

std::vector<TDecodedField> DecodeFormBody(std::string_view body);
// The value of the first field of that name (exact), or none.
std::optional<AnsiString> FormValue(const std::vector<TDecodedField>& fields, std::string_view name);
