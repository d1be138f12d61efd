#include "util/SqlLiterals.h"

#include <charconv>
#include <cmath>

#include "platform/core/Exception.h"

AnsiString FloatToSQL(double value) {
    if (!std::isfinite(value))
        throw EConvertError("'" + AnsiString(std::isnan(value) ? "NAN" : "INF") +
                            "' is not a valid SQL number");
    // Round the shortest decimal form of the value, so that 1.00005 gives 1.0001 as it reads,
    // not what the binary neighbour below it would give.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (ec != std::errc()) return "0.0000"; // cannot happen: the largest double has 309 digits
    std::string text(buf, end);
    size_t point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : text.substr(point + 1);
    bool roundUp = frac.size() > 4 && frac[4] >= '5';
    frac.resize(4, '0');
    if (roundUp) {
        std::string digits = whole + frac;
        size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
        whole = digits.substr(0, digits.size() - 4);
        frac = digits.substr(digits.size() - 4);
    }
    bool zero = whole.find_first_not_of('0') == std::string::npos && frac == "0000";
    AnsiString result = (value < 0 && !zero ? "-" : "") + whole + "." + frac;
    return result.empty() ? AnsiString("0.0000") : result;
}
