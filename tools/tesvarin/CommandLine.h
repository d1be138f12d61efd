// The command line of tesvarin: its three subcommands, their options and defaults, and the
// checks every option gets before anything is connected. Bad usage is a TUsageError (exit 2).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/Cp1252.h"
#include "viewer/tableaudit/MovementCursor.h"

namespace tesvarin {

// Exit codes.
enum TExit : int { kDone = 0, kBreaks = 1, kUsage = 2, kNotFound = 3, kFailure = 4 };

// The most jobs --jobs takes.
inline constexpr int kMaxJobs = 64;

class TUsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class TVerb { Export, Audit, Chart };
enum class TFormat { Csv, Json, Xlsx, Pdf, Text };
enum class TLayout { Movements, StockCard };

struct TCommand {
    TVerb Verb = TVerb::Export;
    std::string Database; // as given (UTF-8)
    std::optional<int32_t> Product;
    bool All = false;                // audit --all
    std::optional<unsigned> Jobs;    // audit --all --jobs; none = DefaultAuditJobs()
    std::optional<TCodeRange> Codes; // audit --all --codes; none = every product
    std::optional<int32_t> From, To; // days since 1899-12-30; none = that end is open
    TFormat Format = TFormat::Csv;
    TLayout Layout = TLayout::Movements;
    std::optional<AnsiString> Sort; // the text a title click sends; none = DATA, HORA
    std::string User = "SYSDBA";
    char Delimiter = ',';
    std::string Output = "-"; // "-" = standard output
    bool Quiet = false;
    bool Help = false;
    bool VerbGiven = false; // false for the program's own --help

    bool ToStdout() const { return Output == "-"; }
};

// The arguments after the program's name. Throws TUsageError with a message for the user.
TCommand ParseCommandLine(int argc, const char* const* argv);

// Whether a sort text is one the title clicks could send or a list of such keys: column numbers
// 1 to 9 of the movement statement or its field names, each optionally followed by " desc" or
// " asc" in any letter case, separated by commas. Nothing else reaches the statement.
bool IsSafeSortText(const std::string& text);

} // namespace tesvarin
