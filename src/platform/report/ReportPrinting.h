// Prints prepared pages on a printer through the same painter as the screen and PDF, each
// page scaled to fit the printer's paper.
#pragma once

#include <QPrinter>

#include "platform/core/Progress.h"
#include "platform/report/PreparedReport.h"

namespace report {

// Prints pages first..last (1-based, inclusive; 0 for all). Raises Exception when printing
// cannot start. progress is told the pages printed; false stops printing (ECancelled): no file
// is left when printing to one, and a printer gets at most the pages printed until then.
void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer, int first = 0, int last = 0,
                         const TProgressFn& progress = {});

} // namespace report
