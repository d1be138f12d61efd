/*
 * Finds one field in a form body by walking the parts between ampersands. FormValue drives the
 * walk, nameIs compares each name while decode produces it, and decode then writes out the value
 * of the first match.
 */
#include "FormDecoding.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Calls take(byte) for each decoded byte of s until it returns false; returns whether every
// byte was taken.
template <class Take> bool decode(std::string_view s, Take take) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            // For %41 this is 4 * 16 + 1 = 65, the letter A.
            c = static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        }
        if (!take(c)) return false;
    }
    return true;
}

bool nameIs(std::string_view encoded, std::string_view name) {
    // A decoded byte takes one to three encoded ones.
    if (encoded.size() < name.size() || encoded.size() > name.size() * 3) return false;
    size_t at = 0;
    // The bound is tested before indexing, so a longer decoded name stops the decoding; the final
    // test rejects one that is only a prefix.
    return decode(encoded, [&](char c) { return at < name.size() && name[at++] == c; }) && at == name.size();
}

} // namespace

std::optional<AnsiString> FormValue(std::string_view body, std::string_view name) {
    size_t start = 0;
    while (start < body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string_view::npos) amp = body.size();
        const std::string_view part = body.substr(start, amp - start);
        const size_t eq = part.find('=');
        // Without '=', eq is npos and substr takes the whole part as the name.
        if (nameIs(part.substr(0, eq), name)) {
            AnsiString value;
            if (eq != std::string_view::npos) {
                const std::string_view encoded = part.substr(eq + 1);
                // Decoding never lengthens the text, so one reservation is enough.
                value.reserve(encoded.size());
                decode(encoded, [&](char c) {
                    value += c;
                    return true;
                });
            }
            return value;
        }
        start = amp + 1;
    }
    return std::nullopt;
}
