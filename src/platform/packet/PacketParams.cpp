/*
 * Turns a parameter's raw bytes into an integer or into text, guided by the type word stored with
 * it. ParamInteger checks form and size before it assembles a number; ParamText handles text,
 * booleans and floats itself and leaves other numbers to ParamInteger. The two tests at the end
 * sort parameters by name alone.
 */
#include "platform/packet/PacketParams.h"

#include <cstring>

#include "platform/core/SysUtils.h"
#include "platform/packet/PacketFieldTypes.h"
#include "platform/packet/PacketValueText.h"

namespace packet {

namespace {

// The lowest byte comes first, so the loop runs from the last byte down: 34 12 gives 0x1234. An
// empty value gives 0.
uint64_t littleEndian(std::string_view v) {
    uint64_t u = 0;
    for (size_t i = v.size(); i-- > 0;)
        u = (u << 8) | static_cast<unsigned char>(v[i]);
    return u;
}

} // namespace

bool ParamInteger(uint32_t type, std::string_view value, int64_t& out) {
    const uint8_t code = CodeOf(type);
    const size_t size = SizeOf(type);
    if ((type & (kVarying | kArray)) || value.size() != size) return false;
    // A size of 0 would make the shift below 64 bits wide, which C++ leaves undefined.
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    const uint64_t u = littleEndian(value);
    if (code == tcInt) {
        // Moves the sign bit to bit 63 and back: the byte FE is shifted by 56 and returns as -2.
        const unsigned shift = static_cast<unsigned>(64 - 8 * size);
        out = static_cast<int64_t>(u << shift) >> shift;
        return true;
    }
    if (code == tcUInt) {
        if (u > uint64_t(INT64_MAX)) return false;
        out = static_cast<int64_t>(u);
        return true;
    }
    if (code == tcBool) {
        out = u != 0;
        return true;
    }
    return false;
}

std::optional<AnsiString> ParamText(uint32_t type, std::string_view value) {
    if (type == 0) return AnsiString(value);
    if (type & kArray) return std::nullopt;
    const uint8_t code = CodeOf(type);
    if (code == tcText || code == tcBytes) {
        if (!value.empty() && value.back() == '\0') value.remove_suffix(1);
        return AnsiString(value);
    }
    if (code == tcWideText) {
        std::u16string w;
        for (size_t i = 0; i + 1 < value.size(); i += 2)
            w.push_back(static_cast<char16_t>(static_cast<unsigned char>(value[i]) |
                                              static_cast<unsigned char>(value[i + 1]) << 8));
        if (!w.empty() && w.back() == u'\0') w.pop_back();
        return cp1252::fromUtf16(w);
    }
    // Booleans must be caught before ParamInteger, which would give 1 or 0 instead of the words.
    if (code == tcBool && !(type & kVarying) && value.size() == SizeOf(type)) {
        return AnsiString(littleEndian(value) ? "TRUE" : "FALSE");
    }
    int64_t n;
    if (ParamInteger(type, value, n)) return IntToStr(n);
    if (code == tcFloat && !(type & kVarying) && value.size() == 8) {
        double d;
        std::memcpy(&d, value.data(), 8);
        std::string s;
        AppendDouble(s, d);
        return s;
    }
    return std::nullopt;
}

bool IsDescriptionParam(std::string_view name) {
    return SameText(name, "WIDTH") || SameText(name, "DECIMALS") || SameText(name, "SUBTYPE");
}

bool IsChangeLogParam(std::string_view name) {
    return SameText(name, "CHANGE_LOG") || SameText(name, "DATASET_DELTA");
}

} // namespace packet
