// What the stock chart draws, taken once from the movement rows in date and time order: the
// stock after each movement, the entries and exits summed per day, week or month, and the
// movements where the stock chain breaks. The line is reduced to the width it is drawn at.
#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Progress.h"

class TClientDataSet;

namespace stock_chart {

enum class TBucketSize : std::uint8_t { Day, Week, Month, Year };

struct TBucket {
    TDateTime Start = 0; // first day of the bucket
    // Sums of stock changes as drawn: a double holds those of 64-bit stocks without wrapping.
    double Entries = 0;
    double Exits = 0; // as a positive amount
};

struct TBreakMark {
    TDateTime Time = 0;
    double Stock = 0;  // the stock the movement records after itself (or before, when that is null)
    bool Chain = true; // a chain break; otherwise an arithmetic or a missing value
};

struct TStockChartData {
    // Movements with a stock, in date and time order: when (days, time of day as a fraction)
    // and the stock after them. Opening is the stock before the first.
    std::vector<TDateTime> Times;
    std::vector<double> Stock;
    std::optional<double> Opening;
    std::vector<TBreakMark> Breaks;
    // The period drawn: the one asked for, or the movements' own span.
    TDateTime From = 0, To = 0;
    TBucketSize BucketSize = TBucketSize::Day;
    std::vector<TBucket> Buckets;
};

// The period [from, to] (whole days, either end open) of the chart for the rows of a movement
// dataset laid out as Qry_Consulta (DATA, HORA, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL). The grid's sort
// does not matter. An empty or closed dataset gives no points and no buckets.
// progress is told the rows read now and then; false cancels (ECancelled).
TStockChartData ExtractStockChartData(const TClientDataSet& movements, std::optional<TDateTime> from,
                                      std::optional<TDateTime> to, const TProgressFn& progress = {});

// The bucket for a period of so many days: days up to 45, weeks up to a year, months up to five
// years, years beyond.
TBucketSize BucketSizeFor(double days);
// The first day of the bucket holding a date.
TDateTime BucketStart(TDateTime date, TBucketSize size);
// The first day of the bucket after the one that starts at start.
TDateTime NextBucket(TDateTime start, TBucketSize size);

// The stock as a step line over [from, to] drawn across so many pixel columns: every movement
// as a vertical step while there are fewer movements than columns, and otherwise, per column,
// the stock entering it, its lowest, its highest and the stock leaving it (at most four points
// a column), so a line of a million movements is as cheap as one of a thousand.
std::vector<QPointF> StepLinePoints(const TStockChartData& data, TDateTime from, TDateTime to, int columns);

// The break marks reduced to one per pixel column (the first of each).
std::vector<QPointF> BreakPoints(const TStockChartData& data, bool chain, TDateTime from, TDateTime to,
                                 int columns);

} // namespace stock_chart
