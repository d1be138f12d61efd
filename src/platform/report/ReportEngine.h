// Prepares the pages of a report in one pass over the rows: the title band at the top of the
// first page, the page header at the top of every page, one data band a row while it fits
// above the page footer (a stretching band as tall as its tallest text), the report summary
// after the last row, and the page footer at the bottom of every page.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/core/Progress.h"
#include "platform/report/PreparedReport.h"

namespace report {

class TReport;

struct TPrepareContext {
    std::function<AnsiString()> DateText;
    std::function<AnsiString()> TimeText;
    // The text of [TotalPages#]; 0 prepares the pages twice, the second time with the count
    // of the first, when a text asks for it.
    std::size_t TotalPages = 0;
    // Told the rows read now and then (the total as 0); false cancels with ECancelled.
    TProgressFn Progress;
};

// Prepares the pages; errors are appended to errors and end the preparation where they occur.
TPreparedReport PrepareReportPages(const TReport& report, const TPrepareContext& context,
                                   std::vector<AnsiString>& errors);

} // namespace report
