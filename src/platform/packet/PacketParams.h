// The typed parameters of fields and packets (WIDTH, DECIMALS, SUBTYPE, LCID, ...): their values
// read by their binary type word, and the names the readers take into the field description.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dataset/DataPacket.h"

namespace packet {

// An integer parameter (signed or unsigned, 1 to 8 bytes, or a boolean); false for other types.
bool ParamInteger(uint32_t type, std::string_view value, int64_t& out);
// A parameter as text: strings (one final NUL dropped), UTF-16 strings, integers, booleans and
// floats; none for other types. Type 0 is a parameter read from the XML form, held as text.
std::optional<AnsiString> ParamText(uint32_t type, std::string_view value);
inline std::optional<AnsiString> ParamText(const TPacketParam& p) {
    return ParamText(p.Type, p.Value);
}
// WIDTH, DECIMALS and SUBTYPE: the writers derive these from the field description itself.
bool IsDescriptionParam(std::string_view name);
// Parameters that describe a change log, which the writers never carry.
bool IsChangeLogParam(std::string_view name);

} // namespace packet
