#include "viewer/productsearch/FoldedText.h"

#include <array>

namespace {

std::array<char, 256> makeTable() {
    std::array<char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<char>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        t[static_cast<size_t>(c)] = static_cast<char>(c - 'a' + 'A');
    auto map = [&t](const char* from, char to) {
        for (const char* p = from; *p; ++p)
            t[static_cast<unsigned char>(*p)] = to;
    };
    // Windows-1252 letters with accents, upper and lower case.
    map("\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xAA", 'A');
    map("\xC7\xE7", 'C');
    map("\xD0\xF0", 'D');
    map("\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", 'E');
    map("\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", 'I');
    map("\xD1\xF1", 'N');
    map("\xD2\xD3\xD4\xD5\xD6\xD8\xF2\xF3\xF4\xF5\xF6\xF8\x8C\x9C\xBA", 'O');
    map("\x8A\x9A\xDF", 'S');
    map("\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", 'U');
    map("\xDD\xFD\xFF\x9F", 'Y');
    map("\x8E\x9E", 'Z');
    return t;
}

const std::array<char, 256> kFold = makeTable();

} // namespace

char FoldCp1252(char c) {
    return kFold[static_cast<unsigned char>(c)];
}

std::string FoldCp1252(std::string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = kFold[static_cast<unsigned char>(text[i])];
    return out;
}
