// The literals that parameter inlining writes, read back by Firebird: each batch of random values
// goes through InlineParams as "SELECT :P0, :P1, ... FROM RDB$DATABASE" on an embedded database
// and every column must come back as the value that was written in.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/InlineParams.h"
#include "demodb/FbDatabase.h"
#include "platform/core/DateTime.h"
#include "support/firebird/TempDatabase.h"

namespace {

constexpr unsigned kSeed = 20240131;
constexpr size_t kBatch = 50;

struct TCase {
    TParam Param;
    // The column expression around the reference, "%s" standing for it ("CAST(%s AS DATE)").
    const char* Wrap = "%s";
    // Whether the text Firebird gives back is the value written in.
    std::function<bool(const std::string&)> Matches;
    std::string Shown; // the value, for a failure message
};

std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

TParam param(TFieldType type, const TVariant& value) {
    TParam p("P", type, ptInput);
    p.SetValue(value);
    p.DataType = type;
    return p;
}

class LiteralRoundTrip : public ::testing::Test {
protected:
    tvtest::TempDatabase db;
    demodb::FbDatabase fb = demodb::FbDatabase::attach(db.path());
    std::mt19937 rng{kSeed};

    // Runs the cases in batches under the given regional settings and checks every column.
    void roundTrip(const std::vector<TCase>& cases, const TFormatSettings& fs) {
        for (size_t start = 0; start < cases.size(); start += kBatch) {
            const size_t end = std::min(cases.size(), start + kBatch);
            TParams params;
            std::string sql = "SELECT ";
            for (size_t i = start; i < end; ++i) {
                TParam p = cases[i].Param;
                p.Name = "P" + std::to_string(i - start);
                params.Add(p);
                char column[64];
                std::snprintf(column, sizeof column, cases[i].Wrap, (":" + p.Name).c_str());
                sql += (i > start ? ", " : "") + std::string(column);
            }
            sql += " FROM RDB$DATABASE";
            const AnsiString text = InlineParams(sql, params, fs);
            std::vector<demodb::TextRow> rows;
            try {
                rows = fb.query(text);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "Firebird refused the statement (seed " << kSeed << ", values " << start
                              << ".." << end - 1 << "): " << e.what() << "\nstatement (hex): " << hex(text);
                continue;
            }
            ASSERT_EQ(rows.size(), 1u);
            ASSERT_EQ(rows[0].size(), end - start);
            for (size_t i = start; i < end; ++i) {
                const auto& got = rows[0][i - start];
                ASSERT_TRUE(got.has_value()) << cases[i].Shown;
                EXPECT_TRUE(cases[i].Matches(*got))
                    << "value " << cases[i].Shown << " (" << FieldTypeName(cases[i].Param.DataType)
                    << ") came back as " << *got << " [hex " << hex(*got) << "]; literal "
                    << ParamLiteral(cases[i].Param, fs) << " (seed " << kSeed << ")";
            }
        }
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
};

TFormatSettings settings(char dateSeparator, char timeSeparator, char decimalSeparator) {
    TFormatSettings fs;
    fs.DateSeparator = dateSeparator;
    fs.TimeSeparator = timeSeparator;
    fs.DecimalSeparator = decimalSeparator;
    fs.ThousandSeparator = decimalSeparator == ',' ? '.' : ',';
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

} // namespace

// Texts over every byte from 1 to 255, weighted towards the characters that matter to the
// inlining and to SQL: the three quote characters, colons, "=:", line breaks, references of
// other parameters, and the bytes above 127.
TEST_F(LiteralRoundTrip, TextsOfEveryByteComeBackUnchanged) {
    const std::vector<std::string> pieces = {"'",  "''", "\"", "`", ":",  "::", "=:", ":P1", ":p0", "\r\n",
                                             "\r", "\n", "\t", " ", "--", "/*", "*/", "\\",  "%",   "?"};
    const TFieldType kinds[] = {ftString, ftUnknown, ftFixedChar, ftMemo, ftWideString};
    std::vector<TCase> cases;
    auto add = [&](const std::string& text, TFieldType kind) {
        cases.push_back({param(kind, TVariant(AnsiString(text))), "%s",
                         [text](const std::string& got) { return got == text; }, "hex " + hex(text)});
    };
    // Each byte on its own, and all of them in one text.
    std::string all;
    for (int c = 1; c <= 255; ++c) {
        add(std::string(1, static_cast<char>(c)), ftString);
        all += static_cast<char>(c);
    }
    add(all, ftString);
    add("", ftString);
    add("O'Brien said \"=:x\" at 12:30", ftString);
    for (int n = 0; n < 1500; ++n) {
        std::string text;
        const int length = pick(0, 60);
        while (static_cast<int>(text.size()) < length) {
            if (pick(0, 3) == 0)
                text += pieces[static_cast<size_t>(pick(0, static_cast<int>(pieces.size()) - 1))];
            else
                text += static_cast<char>(pick(1, 255));
        }
        add(text, kinds[n % std::size(kinds)]);
    }
    roundTrip(cases, settings('/', ':', '.'));
}

TEST_F(LiteralRoundTrip, IntegersUpToTheirLimitsComeBackUnchanged) {
    std::vector<TCase> cases;
    auto add = [&](TFieldType kind, const TVariant& value, int64_t expected) {
        cases.push_back({param(kind, value), "%s",
                         [expected](const std::string& got) {
                             char* end = nullptr;
                             errno = 0;
                             const long long v = std::strtoll(got.c_str(), &end, 10);
                             return errno == 0 && *end == '\0' && v == expected;
                         },
                         std::to_string(expected)});
    };
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    for (int32_t v : {lo, lo + 1, -1, 0, 1, hi - 1, hi}) {
        add(ftInteger, TVariant(v), v);
        add(ftInteger, TVariant(AnsiString(std::to_string(v))), v); // numeric text is written as it is
    }
    for (int16_t v : {std::numeric_limits<int16_t>::min(), int16_t{0}, std::numeric_limits<int16_t>::max()})
        add(ftSmallint, TVariant::OfInteger(TVarType::SmallInt, v), v);
    for (int64_t v : {std::numeric_limits<int64_t>::min(), int64_t{lo} - 1, int64_t{hi} + 1,
                      std::numeric_limits<int64_t>::max()})
        add(ftLargeint, TVariant(v), v);
    add(ftInteger, TVariant(AnsiString("-0042")), -42);
    std::uniform_int_distribution<int32_t> any32(lo, hi);
    std::uniform_int_distribution<int64_t> any64(std::numeric_limits<int64_t>::min(),
                                                 std::numeric_limits<int64_t>::max());
    for (int n = 0; n < 400; ++n) {
        const int32_t v = any32(rng);
        add(n % 2 ? ftInteger : ftWord, TVariant(v), v);
    }
    for (int n = 0; n < 100; ++n) {
        const int64_t v = any64(rng);
        add(ftLargeint, TVariant(v), v);
    }
    roundTrip(cases, settings('/', ':', '.'));
}

// Numbers are written with four decimals, so what comes back is the value to within half of the
// last decimal, whatever the regional decimal separator. The exact numeric literals the
// database takes have at most 18 digits, which bounds the magnitudes tried here.
TEST_F(LiteralRoundTrip, NumbersComeBackToFourDecimals) {
    for (char decimal : {'.', ','}) {
        std::vector<TCase> cases;
        auto add = [&](TFieldType kind, const TVariant& value, double expected) {
            char shown[64];
            std::snprintf(shown, sizeof shown, "%.17g", expected);
            cases.push_back({param(kind, value), "%s",
                             [expected](const std::string& got) {
                                 char* end = nullptr;
                                 const double v = std::strtod(got.c_str(), &end);
                                 return *end == '\0' &&
                                        std::fabs(v - expected) <= 0.5e-4 + std::fabs(expected) * 1e-15;
                             },
                             shown});
        };
        for (double v : {0.0, -0.0, 0.00005, -0.00005, 1.23456, -0.25, 1234.5, 99999999999.9999})
            add(ftFloat, TVariant(v), v);
        add(ftFloat, TVariant(), 0.0); // unassigned counts as 0
        add(ftCurrency, TVariant::OfCurrency(-922337203685.4775), -922337203685.4775);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        for (int n = 0; n < 300; ++n) {
            const double v = mantissa(rng) * std::pow(10.0, pick(-6, 13));
            add(n % 3 == 0 ? ftCurrency : ftFloat, n % 3 == 0 ? TVariant::OfCurrency(v) : TVariant(v), v);
        }
        roundTrip(cases, settings('/', ':', decimal));
    }
}

// A date is read by the database month first whatever the regional date separator; the time of
// day is dropped.
TEST_F(LiteralRoundTrip, DatesComeBackAsTheSameDay) {
    const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    for (char separator : {'/', '-', '.'}) {
        std::vector<TCase> cases;
        auto add = [&](TFieldType kind, TDateTime when) {
            int y, m, d;
            DecodeDate(when, y, m, d);
            char expected[16];
            std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", y, m, d);
            const TVariant value = kind == ftTimeStamp ? TVariant::OfSQLTimeStamp(when)
                                   : kind == ftDate    ? TVariant::OfDate(when)
                                                       : TVariant(when);
            cases.push_back({param(kind, value), "CAST(%s AS DATE)",
                             [e = std::string(expected)](const std::string& got) { return got == e; },
                             expected});
        };
        for (TDateTime when : {first, last + 0.99, EncodeDate(1899, 12, 30), EncodeDate(2024, 2, 29) + 0.5,
                               EncodeDate(2024, 1, 31), EncodeDate(2024, 12, 1)})
            add(ftDate, when);
        const TFieldType kinds[] = {ftDate, ftDateTime, ftTimeStamp};
        std::uniform_real_distribution<double> day(first, last + 0.999);
        for (int n = 0; n < 200; ++n)
            add(kinds[n % 3], day(rng));
        roundTrip(cases, settings(separator, ':', '.'));
    }
}

TEST_F(LiteralRoundTrip, TimesComeBackToTheSecond) {
    for (char separator : {':', '.'}) {
        std::vector<TCase> cases;
        auto add = [&](int h, int m, int s) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", h, m, s);
            // A whole second and a quarter: the literal has no fraction, rounding plays no part.
            const TDateTime when = EncodeDate(2024, 5, 17) + EncodeTime(h, m, s, 250);
            cases.push_back({param(ftTime, TVariant::OfDate(when)), "CAST(%s AS TIME)",
                             [e = std::string(expected)](const std::string& got) {
                                 return got.compare(0, e.size(), e) == 0 &&
                                        got.find_first_not_of("0.", e.size()) == std::string::npos;
                             },
                             expected});
        };
        add(0, 0, 0);
        add(23, 59, 59);
        add(12, 0, 0);
        for (int n = 0; n < 200; ++n)
            add(pick(0, 23), pick(0, 59), pick(0, 59));
        roundTrip(cases, settings('/', separator, '.'));
    }
}
