/*
 * Pieces are cut from the left off a shrinking view, so separators never overlap: "aaa" split at
 * "aa" gives "" and "a".
 */
#include "util/TextPieces.h"

void SplitText(std::string_view text, std::string_view separator, std::vector<AnsiString>& list) {
    // An empty separator would be found at 0 forever without shortening the text.
    if (separator.empty()) {
        list.emplace_back(text);
        return;
    }
    for (;;) {
        size_t at = text.find(separator);
        if (at == std::string_view::npos) {
            list.emplace_back(text);
            return;
        }
        list.emplace_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
}

AnsiString OnlyDigits(std::string_view text) {
    AnsiString digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}
