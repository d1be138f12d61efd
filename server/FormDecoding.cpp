#include "FormDecoding.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

AnsiString decodeComponent(std::string_view s) {
    AnsiString out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += c; // a stray '%' stays as it is
        }
    }
    return out;
}

} // namespace

std::vector<TDecodedField> DecodeFormBody(std::string_view body) {
    std::vector<TDecodedField> fields;
    size_t start = 0;
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string_view::npos) amp = body.size();
        std::string_view part = body.substr(start, amp - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                fields.push_back({decodeComponent(part), ""});
            else
                fields.push_back({decodeComponent(part.substr(0, eq)), decodeComponent(part.substr(eq + 1))});
        }
        start = amp + 1;
    }
    return fields;
}

std::optional<AnsiString> FormValue(const std::vector<TDecodedField>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (f.Name == name) return f.Value;
    return std::nullopt;
}
