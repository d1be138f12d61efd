// The texts tesvarin prints for help: the short usage after a usage error, and the help of the
// program and of each subcommand, which explains every option with an example (UTF-8).
#pragma once

#include <optional>
#include <string>

#include "CommandLine.h"

namespace tesvarin {

// The short usage of every subcommand.
std::string UsageText();

// The help of one subcommand, or of the program when none is given.
std::string HelpText(std::optional<TVerb> verb);

} // namespace tesvarin
