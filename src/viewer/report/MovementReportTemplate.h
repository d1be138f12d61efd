// The movement report template `Relatorio`: an A4 page with the product title, the column
// headings on every page, one line a movement read through the data link `frxDBDataset1`
// and a footer with the date, the time and the page number.
#pragma once

#include <memory>

#include "platform/report/Report.h"

namespace movement_report {

// The nine fields the data link offers (PROCESSO among them, though it is not printed).
const std::vector<AnsiString>& MovementFields();

// A new report built from the template. Its data link `frxDBDataset1` has no source yet: the
// window sets it to its movement query.
std::unique_ptr<report::TReport> CreateRelatorio();

} // namespace movement_report
