// Expressions in the texts of report objects: a text is literal parts and bracketed
// expressions -- a field of a data link ([Link."FIELD"]), [Date], [Time], [Page#] and
// [TotalPages#] (the number of pages of the report).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

namespace report {

class TReportDataLink;

struct TExpressionPart {
    enum class Kind { Literal, Field, Date, Time, PageNumber, TotalPages };
    Kind kind = Kind::Literal;
    std::u16string literal;                // Literal
    const TReportDataLink* link = nullptr; // Field
    AnsiString field;                      // Field: the name as the link offers it
};

struct TCompiledText {
    std::vector<TExpressionPart> parts;
    // True when the text needs nothing but its literal parts.
    bool IsLiteral() const;
};

// Splits a template text into its parts. Expressions that name nothing known are reported in
// errors ("<object>: ..."), and stay out of the result.
TCompiledText CompileText(std::u16string_view text, bool allowExpressions,
                          const std::vector<const TReportDataLink*>& links, const std::string& objectName,
                          std::vector<AnsiString>& errors);

} // namespace report
