/*
 * Checks splitting text at a separator, which keeps empty pieces and surrounding spaces, and
 * reducing text to its digits.
 */
#include <gtest/gtest.h>

#include "util/TextPieces.h"

using Pieces = std::vector<AnsiString>;

TEST(SplitText, GivesOnePieceMoreThanSeparators) {
    const struct {
        const char* text;
        Pieces pieces;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a;b", {"a", "b"}},
        {"a;", {"a", ""}},
        {";a", {"", "a"}},
        {"a;;b", {"a", "", "b"}},
        {" a ; b", {" a ", " b"}},
    };
    for (const auto& c : cases) {
        // Each case needs a new list because SplitText appends to what is already there.
        Pieces list;
        SplitText(c.text, ";", list);
        EXPECT_EQ(list, c.pieces) << "'" << c.text << "'";
    }
}

TEST(SplitText, AppendsSplitsLongTextsAndTakesLongSeparators) {
    Pieces list{"kept"};
    AnsiString text;
    for (int i = 0; i < 300; ++i)
        text += (i ? ";" : "") + std::to_string(i);
    SplitText(text, ";", list);
    // 300 numbers follow "kept", so the number n sits at index n + 1.
    ASSERT_EQ(list.size(), 301u);
    EXPECT_EQ(list[0], "kept");
    EXPECT_EQ(list[1], "0");
    EXPECT_EQ(list[300], "299");

    Pieces words;
    SplitText("a, b,, c", ", ", words);
    // The separator matches only as a whole, from left to right: in "b,, c" the first comma is
    // followed by another comma, so it stays with the piece as "b,".
    EXPECT_EQ(words, (Pieces{"a", "b,", "c"}));
    Pieces whole;
    // An empty separator splits nothing and gives the whole text as one piece.
    SplitText("a;b", "", whole);
    EXPECT_EQ(whole, (Pieces{"a;b"}));
}

TEST(OnlyDigits, KeepsTheDigitsOnly) {
    EXPECT_EQ(OnlyDigits("12a3"), "123");
    EXPECT_EQ(OnlyDigits("abc"), "");
    EXPECT_EQ(OnlyDigits(""), "");
    EXPECT_EQ(OnlyDigits(" 3 Desc"), "3");
    EXPECT_EQ(OnlyDigits("-1.5\xB2"), "15"); // superscript two is no digit
}
