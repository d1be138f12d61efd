// Cutting the message out of the web server's error page.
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

} // namespace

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
