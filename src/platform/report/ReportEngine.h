// Prepares the pages of a report in one pass over the rows: the title band at the top of the
// first page, the page header at the top of every page, one data band a row while it fits
// above the page footer (a stretching band as tall as its tallest text), the report summary
// after the last row, and the page footer at the bottom of every page. Or, over rows handed in
// as they are read (TPageFeed), the same pages handed on one by one as each is complete.
#pragma once

#include <functional>
#include <memory>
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

// Given a page as soon as it is complete, with the report it belongs to (its looks and page
// size; it keeps no pages).
using TPageSink = std::function<void(const TPreparedReport& report, const TPreparedPage& page)>;

// The preparation over rows that are handed in one at a time, for rows read as they come and
// never held: the data band's source stands on the next row at every Row(). With a sink every
// page goes to it once complete, made as PrepareReportPages makes it from the same rows, and
// none is kept; without one the pages are only counted. A report whose texts show
// [TotalPages#] is fed twice: counted first, then with the count. The template's errors and the
// rows' failures raise Exception.
class TPageFeed {
public:
    TPageFeed(const TReport& report, const TPrepareContext& context, TPageSink sink);
    ~TPageFeed();
    TPageFeed(const TPageFeed&) = delete;
    TPageFeed& operator=(const TPageFeed&) = delete;

    // Whether a text shows [TotalPages#].
    bool UsesTotalPages() const;
    void Row();
    // Places the report summary and the last page footer; the pages made.
    std::size_t Finish();

private:
    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace report
