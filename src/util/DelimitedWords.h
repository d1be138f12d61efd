// Finding and replacing whole words: an occurrence counts only where the characters on both
// sides of it are delimiters (or the text ends). The parameter inlining rests on these.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/Cp1252.h"

// A set of single-byte characters.
class TCharSet {
public:
    constexpr TCharSet() = default;
    constexpr explicit TCharSet(std::string_view chars) {
        for (char c : chars)
            Include(c);
    }
    constexpr void Include(char c) {
        auto u = static_cast<unsigned char>(c);
        FBits[u >> 6] |= uint64_t{1} << (u & 63);
    }
    constexpr bool Contains(char c) const {
        auto u = static_cast<unsigned char>(c);
        return (FBits[u >> 6] >> (u & 63)) & 1u;
    }

private:
    std::array<uint64_t, 4> FBits{};
};

// The characters that may stand next to a parameter reference: TAB, LF, CR, space, ! ( ) , . ?
inline constexpr TCharSet WordDelimiters{std::string_view("\t\n\r !(),.?")};

struct ReplaceFlags {
    bool ReplaceAll = false; // every occurrence, not only the first
    bool IgnoreCase = false; // A-Z folded to a-z; no other character is folded
};

// Looks for the first occurrence of word in text whose neighbours are delimiters. On success
// startPos and endPos are the first and last position of it, counted from 1. When none counts,
// startPos is 0 and endPos holds the end of the last occurrence examined (untouched if none).
// Only flags.IgnoreCase matters here.
bool FindDelimitedWord(std::string_view text, std::string_view word, ReplaceFlags flags,
                       const TCharSet& delimiters, int& startPos, int& endPos);

// Replaces the first counting occurrence of oldWord, or with ReplaceAll every one. After a
// replacement the rest of the text is searched as a text of its own (its first character counts
// as the start of a text); newWord is never searched.
AnsiString ReplaceDelimitedWord(std::string_view text, std::string_view oldWord, std::string_view newWord,
                                ReplaceFlags flags, const TCharSet& delimiters);

// The characters that stand just outside a text searched by FindDelimitedWordFrom: -1 where
// the text is bounded by nothing (its start or its end counts as delimited).
struct TWordContext {
    int Before = -1;
    int After = -1;
};

// The search step under both routines, for callers that search pieces of a larger text:
// looks for foldedWord in folded from the 0-based position from, tests the delimiters against
// text (folded is text with A-Z folded when case is ignored, otherwise text itself; both have
// the same length) and the context, and returns the 0-based start of the first counting
// occurrence or npos. lastEnd, when given, gets the 0-based end (exclusive) of the last
// occurrence examined. An empty word never counts.
size_t FindDelimitedWordFrom(std::string_view text, std::string_view folded, std::string_view foldedWord,
                             size_t from, const TCharSet& delimiters, TWordContext context = {},
                             size_t* lastEnd = nullptr);
