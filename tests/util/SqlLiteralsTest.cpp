/*
 * Checks that FloatToSQL writes four decimals with a point and no grouping, whatever the regional
 * separators are, and throws EConvertError for values that have no literal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "util/SqlLiterals.h"

TEST(FloatToSQL, FourDecimalsWithAPointWhateverTheRegion) {
    // Halves round away from zero and may carry: 9.99995 becomes 10.0000. A value that rounds to
    // zero loses its sign, so -0.00001 gives 0.0000.
    const struct {
        double value;
        const char* literal;
    } cases[] = {
        {1.23456, "1.2346"},
        {0, "0.0000"},
        {-0.25, "-0.2500"},
        {1234.5, "1234.5000"},
        {1.00005, "1.0001"},
        {0.00005, "0.0001"},
        {9.99995, "10.0000"},
        {-9.99995, "-10.0000"},
        {-0.00001, "0.0000"},
        {-0.0, "0.0000"},
        {15, "15.0000"},
        {0.1, "0.1000"},
        {1e20, "100000000000000000000.0000"},
        {123456789.98765, "123456789.9877"},
    };
    // FormatSettings() is shared state, so it is copied here and put back for later tests.
    TFormatSettings saved = FormatSettings();
    for (char separator : {'.', ','}) {
        FormatSettings().DecimalSeparator = separator;
        // The two separators must differ; 1234.5 would show either one if the settings were used.
        FormatSettings().ThousandSeparator = separator == ',' ? '.' : ',';
        for (const auto& c : cases)
            EXPECT_EQ(FloatToSQL(c.value), c.literal) << c.value << " with '" << separator << "'";
    }
    FormatSettings() = saved;
}

TEST(FloatToSQL, InfinityAndNaNHaveNoLiteral) {
    EXPECT_THROW(FloatToSQL(std::numeric_limits<double>::infinity()), EConvertError);
    EXPECT_THROW(FloatToSQL(-std::numeric_limits<double>::infinity()), EConvertError);
    EXPECT_THROW(FloatToSQL(std::nan("")), EConvertError);
}
