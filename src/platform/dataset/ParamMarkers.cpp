/*
 * Scans the text once from left to right, carrying one literal flag through both the plain text
 * and the names.
 */
#include "platform/dataset/ParamMarkers.h"

namespace {
bool isQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}
bool isNameDelimiter(char c) {
    return c == ' ' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
}
} // namespace

std::vector<TParamMarker> ScanParamMarkers(std::string_view sql) {
    std::vector<TParamMarker> markers;
    bool literal = false;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        char c = sql[i];
        if (c == ':' && !literal) {
            if (i + 1 < n && sql[i + 1] == ':') {
                i += 2; // "::" is no marker
                continue;
            }
            size_t start = i;
            size_t j = i + 1;
            // Inside quotes a delimiter belongs to the name: :"a b" gives the name a b with length
            // 6. A further colon does not end a name either.
            while (j < n && (literal || !isNameDelimiter(sql[j]))) {
                if (isQuote(sql[j])) literal = !literal;
                ++j;
            }
            std::string_view name = sql.substr(start + 1, j - start - 1);
            if (!name.empty() && isQuote(name.front())) {
                name.remove_prefix(1);
                if (!name.empty() && isQuote(name.back())) name.remove_suffix(1);
            }
            markers.push_back(TParamMarker{AnsiString(name), start, j - start});
            // The skipped character is neither a quote nor a colon, so no literal or marker is
            // missed.
            i = j + 1; // the delimiter is passed over
            continue;
        }
        if (isQuote(c)) literal = !literal;
        ++i;
    }
    return markers;
}
