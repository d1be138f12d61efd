#include "ReadOnlyGuard.h"

#include <array>
#include <vector>

namespace {

// Where the lexer may disagree with the database's, it errs towards seeing code: a byte past
// ASCII ends a word, a line comment ends at CR as well as LF, and a literal or comment without
// its end is read as code from just after its opening.
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '$';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The closing delimiter of a q'...' literal opened with c.
char closingOf(char c) {
    switch (c) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case '<':
        return '>';
    default:
        return c;
    }
}

struct TWord {
    std::string_view Text;
    // For a word that does not begin with a letter (a number, an introducer), each of its ends
    // that begins with one: "1GEN_ID" is the number 1 and GEN_ID to the database's lexer.
    std::vector<std::string_view> Tails;
};

// The words of the statement outside literals, quoted identifiers and comments, in order.
std::vector<TWord> codeWords(std::string_view s) {
    std::vector<TWord> words;
    size_t i = 0;
    // Skips a run closed by the delimiter, a doubled delimiter standing for itself; npos when
    // it has no end.
    auto skipQuoted = [&](size_t from, char quote) -> size_t {
        for (size_t j = from; j < s.size(); ++j) {
            if (s[j] != quote) continue;
            if (j + 1 < s.size() && s[j + 1] == quote) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return std::string_view::npos;
    };
    while (i < s.size()) {
        const char c = s[i];
        const char n = i + 1 < s.size() ? s[i + 1] : '\0';
        size_t end = std::string_view::npos;
        if (c == '\'' || c == '"') {
            end = skipQuoted(i + 1, c);
        } else if (c == '-' && n == '-') {
            end = s.find_first_of("\r\n", i + 2);
            if (end == std::string_view::npos) end = s.size();
        } else if (c == '/' && n == '*') {
            end = s.find("*/", i + 2);
            if (end != std::string_view::npos) end += 2;
        } else if ((c == 'q' || c == 'Q') && n == '\'' && i + 2 < s.size()) {
            const char delimiter = closingOf(s[i + 2]);
            for (size_t j = i + 3; j + 1 < s.size(); ++j)
                if (s[j] == delimiter && s[j + 1] == '\'') {
                    end = j + 2;
                    break;
                }
            if (end == std::string_view::npos) end = i + 3; // unterminated: its text read as code
        } else if (isWordChar(c)) {
            size_t j = i;
            while (j < s.size() && isWordChar(s[j]))
                ++j;
            TWord w{s.substr(i, j - i), {}};
            if (!isLetter(c))
                for (size_t k = i + 1; k < j; ++k)
                    if (isLetter(s[k])) w.Tails.push_back(s.substr(k, j - k));
            words.push_back(w);
            i = j;
            continue;
        } else {
            ++i;
            continue;
        }
        // A literal, identifier or comment: passed over, or, without its end, read as code.
        i = end == std::string_view::npos ? i + 1 : end;
    }
    return words;
}

bool endsWith(const TWord& w, std::string_view word) {
    if (sameWord(w.Text, word)) return true;
    for (std::string_view t : w.Tails)
        if (sameWord(t, word)) return true;
    return false;
}

} // namespace

std::string_view RefusedReadOnlyConstruct(std::string_view sql) {
    const std::vector<TWord> words = codeWords(sql);
    for (size_t i = 0; i < words.size(); ++i) {
        const TWord& w = words[i];
        auto next = [&](size_t k, std::string_view word) {
            return i + k < words.size() && sameWord(words[i + k].Text, word);
        };
        if (endsWith(w, "GEN_ID")) return "GEN_ID";
        if (endsWith(w, "NEXT") && next(1, "VALUE") && next(2, "FOR")) return "NEXT VALUE FOR";
        if (endsWith(w, "EXECUTE") && next(1, "BLOCK")) return "EXECUTE BLOCK";
    }
    return {};
}
