// What the stock chart draws, taken once from the movement rows in date and time order: the
// stock after each movement, the entries and exits summed per day, week or month, and the
// movements where the stock chain breaks. The line is reduced to the width it is drawn at: from
// the whole list when the rows are at hand (the window, which redraws at every width), or as
// the rows stream by for one width (TStockChartStream, the command line's PNG).
#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Progress.h"
#include "viewer/chart/StockChartSource.h"
#include "viewer/stockcard/StockAudit.h"

class TClientDataSet;
struct TMovementRows;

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
    // The lowest and highest stock the line and the marks reach (the opening's included); none
    // when no movement has a stock after it.
    std::optional<double> Lowest, Highest;
    // The line and the marks already reduced for one width, in place of Times, Stock and Breaks.
    struct TReduced {
        int Columns = 0;
        std::vector<QPointF> Line, Chain, Other;
    };
    std::optional<TReduced> Reduced;

    bool HasBreaks() const {
        return !Breaks.empty() || (Reduced && (!Reduced->Chain.empty() || !Reduced->Other.empty()));
    }
};

// The period [from, to] (whole days, either end open) of the chart for the rows of a movement
// dataset laid out as Qry_Consulta (DATA, HORA, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL). The grid's sort
// does not matter. An empty or closed dataset gives no points and no buckets.
// progress is told the rows read now and then; false cancels (ECancelled).
TStockChartData ExtractStockChartData(const TClientDataSet& movements, std::optional<TDateTime> from,
                                      std::optional<TDateTime> to, const TProgressFn& progress = {});

// The stock axis's range: from the lowest to the highest stock, down to 0 when that is nearer than
// the range is wide, at least 1 wide; 0 to 1 without any stock.
std::pair<double, double> StockAxisRange(const TStockChartData& data);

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

// StepLinePoints as the movements come, one at a time in time order: count is how many will come,
// opening the stock before the first (none: the first's own).
class TStepLine {
public:
    TStepLine(TDateTime from, TDateTime to, int columns, std::size_t count, std::optional<double> opening);
    void Add(TDateTime time, double stock);
    std::vector<QPointF> Finish();

private:
    void add(double x, double y);
    void flush();
    TDateTime FFrom, FTo;
    int FColumns;
    bool FEach;         // every movement as its own step
    bool FFirst = true; // no stock yet to enter with
    bool FAny = false;  // a movement added
    double FPrevious = 0;
    // The pixel column being reduced: where it begins, its entering, lowest and highest stock.
    int FColumn = -1;
    double FX = 0, FEntering = 0, FLow = 0, FHigh = 0;
    std::vector<QPointF> FPoints;
};

// BreakPoints as the marks come, in time order: the first of each pixel column.
class TColumnMarks {
public:
    TColumnMarks(TDateTime from, TDateTime to, int columns);
    void Add(TDateTime time, double stock);
    const std::vector<QPointF>& Points() const { return FPoints; }

private:
    TDateTime FFrom, FTo;
    int FColumns;
    std::vector<bool> FTaken;
    std::vector<QPointF> FPoints;
};

// What the chart draws, reduced as the rows of IStockChartRows come by in date and time order.
// The width the line is reduced to depends on the chart's layout, which depends on the stock's
// range and so on the opening stock: the stream asks columnsFor for it (given the chart without
// its line) as soon as the opening stock is known, which is at the first row with a stock. Until
// then the marks of the rows before (movements with neither stock) are kept, up to a bound;
// beyond it the rows must be read again, with the opening stock then known.
class TStockChartStream {
public:
    TStockChartStream(const TStockChartStream&) = delete;
    TStockChartStream& operator=(const TStockChartStream&) = delete;
    using TColumnsFor = std::function<int(const TStockChartData& frame)>;
    // opening, when given, is the opening stock already known (a second reading).
    TStockChartStream(std::optional<TDateTime> from, std::optional<TDateTime> to, const TStockChartSpan& span,
                      TColumnsFor columnsFor, std::optional<std::optional<double>> opening = std::nullopt);
    void Add(const TMovementRows& rows, uint32_t row);
    // Whether the rows must be read once more (the bound was passed), with Opening() given.
    bool ReadAgain() const { return FReadAgain; }
    std::optional<double> Opening() const { return FData.Opening; }
    TStockChartData Finish();

private:
    void layOut();
    void mark(TDateTime time, double stock, bool chain);
    struct TMark {
        TDateTime Time;
        double Stock;
        bool Chain;
    };
    TStockChartData FData;
    TColumnsFor FColumnsFor;
    std::size_t FStockRows;
    bool FOpeningKnown = false, FReadAgain = false;
    std::optional<TStepLine> FLine;
    std::optional<TColumnMarks> FChain, FOther;
    std::vector<TMark> FEarlyMarks;
    TStockAuditor FAuditor;
    uint32_t FRead = 0;
    // The current row's stocks, for the marks of its breaks.
    std::optional<double> FBefore, FAfter;
    std::size_t FBucket = 0;
};

// The chart's data from a stream of rows: the span, then the rows once (twice when the opening
// stock comes too late), reduced for the width columnsFor gives.
TStockChartData StreamStockChartData(IStockChartRows& rows, std::optional<TDateTime> from,
                                     std::optional<TDateTime> to,
                                     const TStockChartStream::TColumnsFor& columnsFor);

} // namespace stock_chart
