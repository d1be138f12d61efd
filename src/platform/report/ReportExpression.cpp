/*
 * Compiles a template text into literal and expression parts, scanning bracket pairs from left to
 * right. What stands between a pair is converted to the 8-bit code page and compared first with
 * the fixed words, then with the fields of the data links. A match becomes a part; a failure adds
 * a message to errors and the scan goes on. Field parts keep a pointer to their link, so the links
 * must outlive the compiled text.
 */
#include "platform/report/ReportExpression.h"

#include "platform/report/ReportTemplate.h"

namespace report {
namespace {

// Folds only the letters a to z; accented letters must match byte for byte.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Extends the last part when it is literal, otherwise starts a new one, whose default kind is
// already Literal. Literals around a rejected expression therefore merge: "a[bad]b" ends as the
// single part "ab".
void appendLiteral(TCompiledText& out, std::u16string_view text) {
    if (text.empty()) return;
    if (out.parts.empty() || out.parts.back().kind != TExpressionPart::Kind::Literal) out.parts.push_back({});
    out.parts.back().literal.append(text);
}

// Reads one expression (the text between the brackets); false when it names nothing known.
bool compileExpression(std::string_view expr, const std::vector<const TReportDataLink*>& links,
                       TExpressionPart& part) {
    expr = trim(expr);
    if (equalsIgnoreCase(expr, "Date")) {
        part.kind = TExpressionPart::Kind::Date;
        return true;
    }
    if (equalsIgnoreCase(expr, "Time")) {
        part.kind = TExpressionPart::Kind::Time;
        return true;
    }
    if (equalsIgnoreCase(expr, "Page#")) {
        part.kind = TExpressionPart::Kind::PageNumber;
        return true;
    }
    if (equalsIgnoreCase(expr, "TotalPages#")) {
        part.kind = TExpressionPart::Kind::TotalPages;
        return true;
    }
    // Link."FIELD"
    const auto dot = expr.find('.');
    // The split is at the first dot, so a link name cannot contain one, while a quoted field can:
    // Link."A.B" names the field A.B.
    if (dot == std::string_view::npos) return false;
    const auto linkName = trim(expr.substr(0, dot));
    auto field = trim(expr.substr(dot + 1));
    // The size test must come first: a lone quote is both front and back, and size - 2 below would
    // wrap around.
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return false;
    field = field.substr(1, field.size() - 2);
    for (const auto* link : links) {
        // A link with the right name but without the field does not end the search, so links may
        // share a user name; the first that offers the field wins.
        if (!equalsIgnoreCase(link->UserName, linkName)) continue;
        for (const auto& name : link->FieldNames) {
            if (equalsIgnoreCase(name, field)) {
                part.kind = TExpressionPart::Kind::Field;
                part.link = link;
                part.field = name;
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool TCompiledText::IsLiteral() const {
    for (const auto& p : parts)
        if (p.kind != TExpressionPart::Kind::Literal) return false;
    return true;
}

// "Page [Page#] of [TotalPages#]" gives four parts: the literal "Page ", the page number, the
// literal " of " and the total.
TCompiledText CompileText(std::u16string_view text, bool allowExpressions,
                          const std::vector<const TReportDataLink*>& links, const std::string& objectName,
                          std::vector<AnsiString>& errors) {
    TCompiledText out;
    if (!allowExpressions) {
        appendLiteral(out, text);
        return out;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find(u'[', pos);
        if (open == std::u16string_view::npos) break;
        // The first closing bracket ends the expression, so in "[a[Page#]" the whole of "a[Page#"
        // is looked up, and reported as unknown.
        const auto close = text.find(u']', open + 1);
        if (close == std::u16string_view::npos) break; // an unclosed bracket is plain text
        appendLiteral(out, text.substr(pos, open - pos));
        const auto inner = cp1252::fromUtf16(text.substr(open + 1, close - open - 1));
        TExpressionPart part;
        if (compileExpression(inner, links, part)) {
            out.parts.push_back(std::move(part));
        } else {
            std::string message = objectName;
            message += ": express\xE3o desconhecida: [";
            message += inner;
            message += ']';
            errors.push_back(std::move(message));
        }
        pos = close + 1;
    }
    // Adds what follows the last closed pair, including an unclosed bracket; at the end of the
    // text this is empty and adds no part.
    appendLiteral(out, text.substr(pos));
    return out;
}

} // namespace report
