// Prints prepared pages on a printer through the same painter as the screen and PDF, each
// page scaled to fit the printer's paper.
#pragma once

#include <QPrinter>

#include "platform/report/PreparedReport.h"

namespace report {

// Prints pages first..last (1-based, inclusive; 0 for all). Raises Exception when printing
// cannot start.
void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer, int first = 0, int last = 0);

} // namespace report
