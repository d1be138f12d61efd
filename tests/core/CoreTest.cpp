/*
 * Checks the base library's conversions of text, dates, numbers and variants against fixed
 * expected values. The tests share no state and can run in any order. Format settings are passed
 * explicitly to the formatting calls, so the expected texts do not depend on the machine's locale.
 */
#include <gtest/gtest.h>

#include "platform/core/Cp1252.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variant.h"

TEST(Cp1252, EveryByteRoundTripsThroughUtf8AndUtf16) {
    AnsiString all;
    // Zero is left out; the bytes to which Windows-1252 assigns no character, such as 0x81, are
    // included and must survive as well. The counter is an int because a char could never reach
    // 256.
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(cp1252::fromUtf8(cp1252::toUtf8(all)), all);
    EXPECT_EQ(cp1252::fromUtf16(cp1252::toUtf16(all)), all);
    EXPECT_EQ(cp1252::toUtf8("\x80\xE7"), "\xE2\x82\xAC\xC3\xA7");
    EXPECT_EQ(cp1252::fromUtf8("\xE4\xB8\xAD"), "?"); // no such character in the code page
    EXPECT_EQ(cp1252::fromUtf8("\xC3"), "?");         // truncated sequence
}

TEST(DateTime, EncodesTheSystemsDayNumbers) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2024, 1, 15), 45306.0);
    // 45306 + 693594 = 738900, which pins kDateDelta to 693594.
    EXPECT_EQ(EncodeDate(2024, 1, 15) + kDateDelta, 738900); // day number counted from 0001-01-01 = 1
    int y, m, d;
    // Day 45306 is 15 January, so 45351 is 45 days later, 29 February in a leap year; the .75
    // (18:00) must not affect the date.
    DecodeDate(45351.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    int h, n, s, ms;
    DecodeTime(EncodeTime(17, 8, 45, 120), h, n, s, ms);
    // Packs the parts into one number so that a single comparison covers them: 17, 08, 45 and 120
    // give 170845120. The time travels as a fraction of a day, so a millisecond lost to rounding
    // would show here.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 170845120);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(FormatSettings, FormatsWithTheSeparatorsInForce) {
    TFormatSettings fs;
    fs.DateSeparator = '.';
    // The slash stands for DateSeparator and is not literal, hence the dots in the expected dates.
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    TDateTime v = EncodeDate(2014, 12, 9) + EncodeTime(11, 58, 0, 0);
    EXPECT_EQ(DateToStr(v, fs), "09.12.2014");
    EXPECT_EQ(TimeToStr(v, fs), "11:58:00");
    // A value with no time part is written as the date alone.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2014, 12, 9), fs), "09.12.2014");
    EXPECT_EQ(FormatDateTime("mm/dd/yyyy", v, fs), "12.09.2014");
    EXPECT_EQ(FormatDateTime("h:nn ampm", EncodeTime(13, 5, 0, 0), fs), "1:05 PM");
    EXPECT_EQ(PatternFromStrftime("%d/%m/%Y"), "dd/mm/yyyy");
    // Minutes become nn, since mm already means the month in these patterns.
    EXPECT_EQ(PatternFromStrftime("%H:%M:%S"), "hh:nn:ss");
    TFormatSettings c = FormatSettingsFromLocale("C");
    EXPECT_EQ(c.DecimalSeparator, '.');
    EXPECT_EQ(c.DateSeparator, '/');
}

TEST(SysUtils, IntegerConversionFollowsTheRuntimeRules) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {{"15", true, 15},
                 {"-7", true, -7},
                 {"0x1F", true, 31},
                 {"$ff", true, 255},
                 {"2147483647", true, INT32_MAX},
                 {"2147483648", false, 0},
                 {"", false, 0},
                 {"12a", false, 0},
                 {"abc", false, 0}};
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    try {
        StrToInt("");
        // FAIL() returns from the test and does not throw, so the handler below cannot hide a
        // missing exception.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'' is not a valid integer value");
    }
    EXPECT_TRUE(SameText("xCodigo", "XCODIGO"));
    // The accented pairs lie outside ASCII (E7/C7, E3/C3), so folding only A to Z would fail here.
    EXPECT_TRUE(SameText("a\xE7\xE3o", "A\xC7\xC3O"));
    // Control characters such as 0x01 are trimmed along with blanks.
    EXPECT_EQ(Trim(" \t\r\nab \x01"), "ab");
}

TEST(Variant, ConvertsOrFailsWithTheVariantMessage) {
    EXPECT_EQ(TVariant(int32_t(15)).AsString(), "15");
    EXPECT_EQ(TVariant("42").AsInt64(), 42);
    // An unassigned variant converts quietly to an empty text or zero, whereas Null below raises
    // an error.
    EXPECT_EQ(TVariant().AsString(), "");
    EXPECT_EQ(TVariant().AsDouble(), 0.0);
    try {
        (void)TVariant::Null().AsString();
        FAIL();
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), "Could not convert variant of type (Null) into type (String)");
    }
    // The error type tells the cases apart: bytes have no conversion to a number at all, while
    // text has one that fails on the content "1x".
    EXPECT_THROW((void)TVariant::OfBytes("ab").AsInt64(), EVariantError);
    EXPECT_THROW((void)TVariant("1x").AsInt64(), EConvertError);
}
