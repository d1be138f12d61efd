// Fuzzes the writing of parameter values into a statement: the statement, the regional
// settings and up to six parameters of any type with values of any kind come from the input.
// Besides crashes it checks that a statement without parameters only has its line breaks and
// "=:" changed, and that the literals of numbers and dates have their fixed shapes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/InlineParams.h"
#include "platform/core/Exception.h"
#include "util/SqlLiterals.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

TVariant Value(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 13)) {
    case 0:
        return TVariant();
    case 1:
        return TVariant::Null();
    case 2:
        return TVariant(input.ConsumeIntegral<int32_t>());
    case 3:
        return TVariant(input.ConsumeIntegral<int64_t>());
    case 4: {
        // Any bit pattern, NaN and the infinities included.
        const uint64_t bits = input.ConsumeIntegral<uint64_t>();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return TVariant(d);
    }
    case 5:
        return TVariant(input.ConsumeFloatingPointInRange(-1e7, 1e7));
    case 6:
        return TVariant(input.ConsumeBool());
    case 7:
        return TVariant(AnsiString(input.ConsumeRandomLengthString(32)));
    case 8:
        return TVariant::OfSingle(input.ConsumeFloatingPoint<float>());
    case 9:
        return TVariant::OfCurrency(input.ConsumeFloatingPointInRange(-1e12, 1e12));
    case 10:
        return TVariant::OfDate(input.ConsumeFloatingPoint<double>());
    case 11:
        return TVariant::OfSQLTimeStamp(input.ConsumeFloatingPointInRange(-700000.0, 3000000.0));
    case 12:
        return TVariant::OfFMTBcd(input.ConsumeRandomLengthString(24));
    default:
        return TVariant::OfInteger(static_cast<TVarType>(input.ConsumeIntegralInRange(2, 8)),
                                   input.ConsumeIntegral<int64_t>());
    }
}

// The literal of a parameter that could be written has the shape of its kind.
void CheckLiteral(const TParam& p, const AnsiString& literal, const TFormatSettings& fs) {
    switch (p.DataType) {
    case ftDate:
    case ftDateTime:
    case ftTimeStamp: {
        const char sep = fs.DateSeparator == '-' ? '-' : '/';
        Check(literal.size() == 12 && literal[0] == '\'' && literal[11] == '\'' && literal[3] == sep &&
              literal[6] == sep);
        for (size_t i : {1, 2, 4, 5, 7, 8, 9, 10})
            Check(IsDigit(literal[i]));
        break;
    }
    case ftFloat:
    case ftCurrency: {
        const double back = std::strtod(literal.c_str(), nullptr);
        const size_t point = literal.find('.');
        Check(point != std::string::npos && literal.size() == point + 5);
        // The value the literal was made of, as the parameter holds it when it is a number.
        if (p.Value().VarType() == TVarType::Double) {
            const double v = p.Value().AsDouble();
            Check(std::fabs(back - v) <= 0.00005 + std::fabs(v) * 1e-15);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    TFormatSettings fs;
    fs.DateSeparator = input.ConsumeIntegral<char>();
    fs.DecimalSeparator = input.ConsumeIntegral<char>();
    fs.TimeSeparator = input.ConsumeIntegral<char>();
    fs.LongTimeFormat = input.ConsumeRandomLengthString(24);

    TParams params;
    const int count = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        TParam& p =
            params.CreateParam(static_cast<TFieldType>(input.ConsumeIntegralInRange(0, kFieldTypeCount - 1)),
                               input.ConsumeRandomLengthString(12), ptInput);
        p.SetValue(Value(input));
    }
    const AnsiString sql = input.ConsumeRemainingBytesAsString();

    for (const TParam& p : params) {
        try {
            CheckLiteral(p, ParamLiteral(p, fs), fs);
        } catch (const Exception&) {
            // a value that has no literal of its kind: a conversion error, as documented
        }
    }
    AnsiString result;
    try {
        result = InlineParams(sql, params, fs);
    } catch (const Exception&) {
        return 0;
    }
    if (params.Count() == 0) {
        AnsiString expected;
        for (size_t i = 0; i < sql.size(); ++i) {
            const char c = sql[i] == '\r' || sql[i] == '\n' ? ' ' : sql[i];
            expected += c;
            if (c == '=' && i + 1 < sql.size() && sql[i + 1] == ':') expected += ' ';
        }
        Check(result == expected);
    }
    return 0;
}
