#include <gtest/gtest.h>

#include "util/DelimitedWords.h"

namespace {

constexpr ReplaceFlags kAll{.ReplaceAll = true, .IgnoreCase = true};

struct FindCase {
    const char* text;
    const char* word;
    bool ignoreCase;
    bool found;
    int start, end; // end -1: left untouched
};

} // namespace

TEST(FindDelimitedWord, CountsOnlyDelimitedOccurrences) {
    const FindCase cases[] = {
        {"a :x b", ":x", false, true, 3, 4},
        {":x", ":x", false, true, 1, 2},
        {":xy :x", ":x", false, true, 5, 6}, // the first occurrence is part of a longer word
        {"a:xb", ":x", false, false, 0, 3},  // end of the last occurrence examined
        {"aaa", "aa", false, false, 0, 3},   // overlapping occurrences are examined too
        {"(:X)", ":x", true, true, 2, 3},
        {"(:X)", ":x", false, false, 0, -1},        // none at all: end untouched
        {"(:x\xC9)", ":x\xE9", true, false, 0, -1}, // only A-Z are folded
        {"=:x", ":x", false, false, 0, 3},          // "=" is no delimiter
        {"", ":x", false, false, 0, -1},
    };
    for (const auto& c : cases) {
        int start = 99, end = -1;
        bool found = FindDelimitedWord(c.text, c.word, ReplaceFlags{.IgnoreCase = c.ignoreCase},
                                       WordDelimiters, start, end);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(FindDelimitedWord, TestsDelimitersOnTheTextNotItsFoldedCopy) {
    int start = 0, end = 0;
    // "A" is a delimiter here, "a" is not: the folded copy would reject the occurrence.
    EXPECT_TRUE(FindDelimitedWord("A:xA", ":X", ReplaceFlags{.IgnoreCase = true}, TCharSet("A"), start, end));
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3);
}

TEST(ReplaceDelimitedWord, ReplacesFirstOrAllAndNeverSearchesTheNewWord) {
    EXPECT_EQ(ReplaceDelimitedWord(":a, :A", ":a", "1", kAll, WordDelimiters), "1, 1");
    EXPECT_EQ(ReplaceDelimitedWord(":a, :a", ":a", "1", ReplaceFlags{}, WordDelimiters), "1, :a");
    EXPECT_EQ(ReplaceDelimitedWord("(:a)", ":a", ":a :a", kAll, WordDelimiters), "(:a :a)");
    EXPECT_EQ(ReplaceDelimitedWord(":ab :a", ":a", "1", kAll, WordDelimiters), ":ab 1");
    EXPECT_EQ(ReplaceDelimitedWord("nothing here", ":a", "1", kAll, WordDelimiters), "nothing here");
    EXPECT_EQ(ReplaceDelimitedWord("abc", "", "1", kAll, WordDelimiters), "abc");
    // After a replacement the rest starts a text of its own: its first character counts as
    // delimited even though the replaced word ended in a non-delimiter.
    EXPECT_EQ(ReplaceDelimitedWord("-a-a", "-a", "X", kAll, TCharSet("-")), "XX");
}
