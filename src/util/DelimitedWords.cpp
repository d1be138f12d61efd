/*
 * Candidates are found in a folded copy of the text, while their neighbours are read from the
 * caller's own text at the same offsets, so folding must not change any length. FindDelimitedWord
 * and ReplaceDelimitedWord each build one TFoldedSearch and pass its views to
 * FindDelimitedWordFrom, which walks the occurrences until one is bounded on both sides. Offsets
 * are 0-based with exclusive ends until FindDelimitedWord turns them into 1-based positions.
 */
#include "util/DelimitedWords.h"

#include "platform/core/SysUtils.h"

namespace {
// A text and a word as both routines search them: with A-Z folded to a-z when case is ignored,
// otherwise the caller's own.
class TFoldedSearch {
public:
    TFoldedSearch(std::string_view text, std::string_view word, bool ignoreCase) : Text(text), Word(word) {
        if (!ignoreCase) return;
        FText = LowerCaseAscii(text);
        FWord = LowerCaseAscii(word);
        Text = FText;
        Word = FWord;
    }
    // After folding, the views point into this object's own strings; a copied view would still
    // point into the source object.
    TFoldedSearch(const TFoldedSearch&) = delete;
    TFoldedSearch& operator=(const TFoldedSearch&) = delete;

    std::string_view Text, Word;

private:
    AnsiString FText, FWord;
};
} // namespace

size_t FindDelimitedWordFrom(std::string_view text, std::string_view folded, std::string_view foldedWord,
                             size_t from, const TCharSet& delimiters, TWordContext context, size_t* lastEnd) {
    if (foldedWord.empty()) return std::string_view::npos;
    auto delimited = [&](int c) { return c < 0 || delimiters.Contains(static_cast<char>(c)); };
    // Advancing by one keeps overlapping occurrences: for "a a" in "ba a a", the one at 0-based 1
    // fails on the "b", and the one at 3 counts.
    for (size_t at = folded.find(foldedWord, from); at != std::string_view::npos;
         at = folded.find(foldedWord, at + 1)) {
        size_t end = at + foldedWord.size();
        if (lastEnd) *lastEnd = end;
        // Without the unsigned cast, a byte above 127 could turn negative and pass for a text
        // edge.
        int before = at == 0 ? context.Before : static_cast<unsigned char>(text[at - 1]);
        int after = end == text.size() ? context.After : static_cast<unsigned char>(text[end]);
        if (delimited(before) && delimited(after)) return at;
    }
    return std::string_view::npos;
}

bool FindDelimitedWord(std::string_view text, std::string_view word, ReplaceFlags flags,
                       const TCharSet& delimiters, int& startPos, int& endPos) {
    const TFoldedSearch folded(text, word, flags.IgnoreCase);
    size_t lastEnd = std::string_view::npos;
    size_t at = FindDelimitedWordFrom(text, folded.Text, folded.Word, 0, delimiters, {}, &lastEnd);
    // The end of an occurrence, counted from 1, is its exclusive end counted from 0.
    if (lastEnd != std::string_view::npos) endPos = static_cast<int>(lastEnd);
    if (at == std::string_view::npos) {
        startPos = 0;
        return false;
    }
    startPos = static_cast<int>(at) + 1;
    return true;
}

AnsiString ReplaceDelimitedWord(std::string_view text, std::string_view oldWord, std::string_view newWord,
                                ReplaceFlags flags, const TCharSet& delimiters) {
    const TFoldedSearch folded(text, oldWord, flags.IgnoreCase);
    const std::string_view t = folded.Text, w = folded.Word;
    AnsiString result;
    size_t rest = 0; // start of the part not yet searched, which counts as the start of a text
    // A match at the very end leaves rest equal to the size; the empty remainder then finds
    // nothing and ends the loop, as an empty word does at once.
    while (rest <= text.size()) {
        size_t at = FindDelimitedWordFrom(text.substr(rest), t.substr(rest), w, 0, delimiters);
        if (at == std::string_view::npos) break;
        result.append(text.substr(rest, at));
        result.append(newWord);
        // The position found is relative to rest, hence the addition.
        rest += at + w.size();
        if (!flags.ReplaceAll) break;
    }
    result.append(text.substr(rest));
    return result;
}
