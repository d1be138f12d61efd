#include "CommandLine.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/core/DateTime.h"
#include "viewer/stockcard/MovementColumns.h"

namespace tesvarin {

namespace {

// Changes ASCII letters only, byte for byte, so the result keeps its length and does not depend on
// the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Removes spaces only; a tab stays in the text and makes a sort key fail.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int32_t parseDate(const std::string& option, const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    TDateTime value = 0;
    // sscanf skips blanks before a number, so the dashes are checked by place too: "2024-1- 15"
    // has ten characters and three numbers, but no dash at index 7.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
        text[4] != '-' || text[7] != '-' || !TryEncodeDate(y, m, d, value))
        throw TUsageError(option + " quer uma data AAAA-MM-DD, n\xC3\xA3o '" + text + "'");
    return DateTimeToDays(value);
}

int32_t parseCode(const std::string& text) {
    // At most ten digits, leading zeros included, so the value fits a long long and stoll cannot
    // throw. 2147483648 passes here and is refused by the INT32_MAX test.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        throw TUsageError("--product quer um c\xC3\xB3"
                          "digo num\xC3\xA9rico, n\xC3\xA3o '" +
                          text + "'");
    const long long v = std::stoll(text);
    if (v > INT32_MAX)
        throw TUsageError("--product: c\xC3\xB3"
                          "digo grande demais: " +
                          text);
    return static_cast<int32_t>(v);
}

// --codes A:B, both ends included, either left empty (open): the range of CODIGO [A, B + 1).
TCodeRange parseCodes(const std::string& text) {
    const auto bad = [&] {
        return TUsageError("--codes quer uma faixa de c\xC3\xB3"
                           "digos IN\xC3\x8D"
                           "CIO:FIM (uma das pontas pode faltar), n\xC3\xA3o '" +
                           text + "'");
    };
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) throw bad();
    auto end = [&](const std::string& part) -> std::optional<int64_t> {
        if (part.empty()) return std::nullopt;
        const size_t digits = part[0] == '-' ? 1 : 0;
        if (part.size() == digits || part.size() - digits > 10 ||
            part.find_first_not_of("0123456789", digits) != std::string::npos)
            throw bad();
        const long long v = std::stoll(part);
        if (v < INT32_MIN || v > INT32_MAX) throw bad();
        return v;
    };
    const std::optional<int64_t> first = end(text.substr(0, colon)), last = end(text.substr(colon + 1));
    if (!first && !last) throw bad();
    if (first && last && *first > *last)
        throw TUsageError("--codes: o in\xC3\xAD"
                          "cio " +
                          std::to_string(*first) + " vem depois do fim " + std::to_string(*last));
    return TCodeRange{first, last ? std::optional<int64_t>(*last + 1) : std::nullopt};
}

} // namespace

// True when each comma-separated key is a column number from 1 to 9 or a field name of
// kMovementColumns, with one optional Desc or Asc in any case. One bad key refuses the whole text.
bool IsSafeSortText(const std::string& text) {
    if (text.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        std::string key =
            trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // low is as long as key, so a length measured in one can cut the other: "3 Desc" loses
        // five characters and leaves "3".
        const std::string low = lower(key);
        for (const char* suffix : {" desc", " asc"}) {
            // The text must be longer than the suffix, so that a key is left. The loop stops at
            // the first match, so "1 desc asc" leaves "1 desc" and is refused.
            const size_t n = std::strlen(suffix);
            if (low.size() > n && low.compare(low.size() - n, n, suffix) == 0) {
                key = trim(key.substr(0, key.size() - n));
                break;
            }
        }
        bool ok = false;
        // One digit only: "0", "10" and "01" are refused. An empty key, as after the comma in
        // "1,", goes to the search by name.
        if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
            ok = key.size() == 1 && key[0] >= '1' && key[0] <= '9';
        else
            for (const auto& column : kMovementColumns)
                ok = ok || lower(key) == lower(column.FieldName);
        if (!ok) return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

TCommand ParseCommandLine(int argc, const char* const* argv) {
    TCommand c;
    if (argc < 1) throw TUsageError("falta o subcomando (export, audit ou chart)");
    const std::string verb = argv[0];
    if (verb == "--help" || verb == "-h" || verb == "help") {
        c.Help = true;
        return c;
    }
    if (verb == "export")
        c.Verb = TVerb::Export;
    else if (verb == "audit")
        c.Verb = TVerb::Audit, c.Format = TFormat::Text;
    else if (verb == "chart")
        c.Verb = TVerb::Chart;
    else
        throw TUsageError("subcomando desconhecido '" + verb + "' (export, audit ou chart)");
    c.VerbGiven = true;

    bool layoutGiven = false, delimiterGiven = false, outputGiven = false;
    std::string fromText, toText;
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0 && !given.insert(a).second)
            throw TUsageError(a + " repetida: cada op\xC3\xA7\xC3\xA3o vale uma vez");
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw TUsageError(a + " quer um valor");
            return argv[++i];
        };
        auto only = [&](bool allowed) {
            if (!allowed) throw TUsageError(std::string(a).append(" n\xC3\xA3o se aplica a ").append(verb));
        };
        if (a == "--database") {
            c.Database = value();
        } else if (a == "--product") {
            c.Product = parseCode(value());
        } else if (a == "--from") {
            fromText = value();
            c.From = parseDate(a, fromText);
        } else if (a == "--to") {
            toText = value();
            c.To = parseDate(a, toText);
        } else if (a == "--user") {
            c.User = value();
        } else if (a == "--quiet") {
            c.Quiet = true;
        } else if (a == "--help" || a == "-h") {
            c.Help = true;
        } else if (a == "--all") {
            only(c.Verb == TVerb::Audit);
            c.All = true;
        } else if (a == "--jobs") {
            only(c.Verb == TVerb::Audit);
            const std::string n = value();
            if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(n) < 1 || std::stoi(n) > kMaxJobs)
                throw TUsageError("--jobs quer um n\xC3\xBAmero de 1 a " + std::to_string(kMaxJobs) +
                                  ", n\xC3\xA3o '" + n + "'");
            c.Jobs = static_cast<unsigned>(std::stoi(n));
        } else if (a == "--codes") {
            only(c.Verb == TVerb::Audit);
            c.Codes = parseCodes(value());
        } else if (a == "--format") {
            only(c.Verb != TVerb::Chart);
            const std::string f = value();
            if (c.Verb == TVerb::Export && f == "csv")
                c.Format = TFormat::Csv;
            else if ((c.Verb == TVerb::Export || c.Verb == TVerb::Audit) && f == "json")
                c.Format = TFormat::Json;
            else if (c.Verb == TVerb::Export && f == "xlsx")
                c.Format = TFormat::Xlsx;
            else if (c.Verb == TVerb::Export && f == "pdf")
                c.Format = TFormat::Pdf;
            else if (c.Verb == TVerb::Audit && f == "text")
                c.Format = TFormat::Text;
            else
                throw TUsageError(
                    std::string("--format: formato desconhecido '").append(f).append("' para ").append(verb));
        } else if (a == "--layout") {
            only(c.Verb == TVerb::Export);
            const std::string l = value();
            layoutGiven = true;
            if (l == "movements")
                c.Layout = TLayout::Movements;
            else if (l == "stock-card")
                c.Layout = TLayout::StockCard;
            else
                throw TUsageError("--layout: leiaute desconhecido '" + l + "' (movements ou stock-card)");
        } else if (a == "--sort") {
            only(c.Verb == TVerb::Export);
            const std::string s = value();
            if (!IsSafeSortText(s))
                throw TUsageError(
                    "--sort: '" + s +
                    "' n\xC3\xA3o \xC3\xA9 uma ordena\xC3\xA7\xC3\xA3o v\xC3\xA1lida (n\xC3\xBAmeros de "
                    "coluna 1 a 9 ou nomes de campo, cada um com Desc opcional, separados por v\xC3\xAD"
                    "rgula)");
            c.Sort = s;
        } else if (a == "--delimiter") {
            only(c.Verb == TVerb::Export);
            const std::string d = value();
            if (d.size() != 1 || d[0] == '"' || d[0] == '\r' || d[0] == '\n' ||
                static_cast<unsigned char>(d[0]) >= 0x80)
                throw TUsageError(
                    "--delimiter quer um s\xC3\xB3 caractere ASCII (n\xC3\xA3o aspas nem quebra de linha)");
            c.Delimiter = d[0];
            delimiterGiven = true;
        } else if (a == "--output") {
            only(c.Verb != TVerb::Audit);
            c.Output = value();
            if (c.Output.empty()) throw TUsageError("--output quer um nome de arquivo ou -");
            outputGiven = true;
        } else {
            throw TUsageError("op\xC3\xA7\xC3\xA3o desconhecida '" + a + "'");
        }
    }
    if (c.Help) return c;
    if (c.Database.empty()) throw TUsageError("falta --database");
    if (c.From && c.To && *c.From > *c.To)
        throw TUsageError("--from " + fromText + " vem depois de --to " + toText);
    if (c.All) {
        if (c.Product) throw TUsageError("--all e --product n\xC3\xA3o andam juntos");
        if (c.From || c.To) throw TUsageError("--all confere todos os movimentos: sem --from nem --to");
    } else if (c.Jobs) {
        throw TUsageError("--jobs s\xC3\xB3 vale com --all");
    } else if (c.Codes) {
        throw TUsageError("--codes s\xC3\xB3 vale com --all");
    } else if (!c.Product) {
        throw TUsageError("falta --product");
    }
    if (c.Verb == TVerb::Export) {
        if ((c.Format == TFormat::Xlsx || c.Format == TFormat::Pdf) && c.ToStdout())
            throw TUsageError("--format xlsx e pdf gravam em arquivo: indique --output ARQUIVO");
        if (layoutGiven && c.Format != TFormat::Pdf)
            throw TUsageError("--layout s\xC3\xB3 vale com --format pdf");
        if (delimiterGiven && c.Format != TFormat::Csv)
            throw TUsageError("--delimiter s\xC3\xB3 vale com --format csv");
    }
    if (c.Verb == TVerb::Chart && (!outputGiven || c.ToStdout()))
        throw TUsageError("chart grava um PNG: indique --output ARQUIVO.png");
    return c;
}

} // namespace tesvarin
