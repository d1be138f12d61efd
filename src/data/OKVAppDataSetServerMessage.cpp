// Cutting the message out of the web server's error page, and reading it as the user sees it.
#include <array>
#include <charconv>
#include <string_view>

#include "data/ErrorPageMarkers.h"
#include "data/OKVAppDataSet.h"

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The character a reference stands for (the text after '&' up to and without ';'), or -1.
int referencedChar(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {
        {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
    for (const auto& [n, c] : kNamed)
        if (name == n) return static_cast<unsigned char>(c);
    if (name.size() < 2 || name[0] != '#') return -1;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return -1;
    return value >= 1 && value <= 255 ? static_cast<int>(value) : -1;
}

} // namespace

AnsiString TOKVAppDataSet::DisplayedServerMessage(const AnsiString& reply) const {
    const AnsiString message = ExtractServerMessage(reply);
    AnsiString out;
    out.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '&') {
            const size_t semicolon = message.find(';', i + 1);
            // References are short; anything else is an ampersand of the text itself.
            if (semicolon != AnsiString::npos && semicolon - i <= 8) {
                const int c = referencedChar(std::string_view(message).substr(i + 1, semicolon - i - 1));
                if (c >= 0) {
                    out += static_cast<char>(c);
                    i = semicolon;
                    continue;
                }
            }
        }
        out += message[i];
    }
    return out;
}

AnsiString TOKVAppDataSet::ExtractServerMessage(const AnsiString& reply) const {
    static_assert(kServerMessageOpen.size() == 62 && kServerMessageClose.size() == 20);
    const std::string_view page(reply);
    const size_t open = page.find(kServerMessageOpen);
    // From the opening marker to the end; without one, the whole page.
    const std::string_view text = Trim(open == std::string_view::npos ? page : page.substr(open));
    const size_t close = text.find(kServerMessageClose);
    if (close == std::string_view::npos) return {};
    const size_t markerLength = kServerMessageOpen.size();
    if (open != std::string_view::npos) {
        // The text begins with the opening marker; the message runs up to the closing one.
        if (close < markerLength) return {};
        return AnsiString(text.substr(markerLength, close - markerLength));
    }
    // No opening marker: the same cut applied to the whole page, from its 62nd character up to
    // the second character before the closing marker.
    const size_t first = markerLength - 1;
    if (close <= markerLength || first >= text.size()) return {};
    return AnsiString(text.substr(first, close - markerLength));
}
