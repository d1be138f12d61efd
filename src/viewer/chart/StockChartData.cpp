#include "viewer/chart/StockChartData.h"

#include <algorithm>
#include <cmath>

#include "platform/dataset/ClientDataSet.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

namespace stock_chart {
namespace {

constexpr double kMsPerDay = 86400000.0;
// The day after 9999-12-31, the last day a date holds: where the last month and year end.
constexpr TDateTime kAfterLastDay = 2958466;

// Date and time of a movement as one date-time value.
std::optional<TDateTime> timeOf(const TMovementRows& rows, uint32_t row) {
    // A row without a date has no place on the time axis, so callers drop it, while a missing time
    // counts as midnight. 18:00 is 64,800,000 ms and adds 0.75 to the day.
    const auto days = rows.Columns[kColData].Days(row);
    if (!days) return std::nullopt;
    return *days + rows.Columns[kColHora].MsOfDay(row).value_or(0) / kMsPerDay;
}

std::optional<double> valueOf(const TMovementRows& rows, int column, uint32_t row) {
    const auto v = rows.Columns[static_cast<std::size_t>(column)].Integer(row);
    if (!v) return std::nullopt;
    return static_cast<double>(*v);
}

int columnAt(double t, TDateTime from, TDateTime to, int columns) {
    // An empty or reversed period puts everything in column 0, which also keeps the division below
    // from dividing by zero.
    if (to <= from) return 0;
    const int c = static_cast<int>((t - from) / (to - from) * columns);
    // With from 100, to 110 and 200 columns, time 102.5 gives column 50, and 110 gives 200,
    // clamped to 199. Times outside the period land in the edge columns. The callers keep columns
    // at 1 or more, since clamp needs a valid range.
    return std::clamp(c, 0, columns - 1);
}

// The period drawn (the one asked for, or the movements' own span from the first to the last
// movement's day) and its empty buckets.
void setPeriod(TStockChartData& out, std::optional<TDateTime> from, std::optional<TDateTime> to,
               std::optional<TDateTime> first, std::optional<TDateTime> last) {
    const TDateTime today = std::floor(Date());
    out.From = from ? std::floor(*from) : (first ? std::floor(*first) : (to ? std::floor(*to) : today));
    out.To = to ? std::floor(*to) + 1 : (last ? std::floor(*last) + 1 : out.From + 1);
    if (out.To <= out.From) out.To = out.From + 1;
    out.BucketSize = BucketSizeFor(out.To - out.From);
    for (TDateTime b = BucketStart(out.From, out.BucketSize); b < out.To; b = NextBucket(b, out.BucketSize))
        out.Buckets.push_back({b, 0, 0});
}

// A stock change at a time into its bucket; changes come in time order, bucket is where the last
// one went.
void addToBucket(TStockChartData& out, std::size_t& bucket, TDateTime t, double delta) {
    if (out.Buckets.empty() || t < out.Buckets.front().Start || t >= out.To) return;
    while (bucket + 1 < out.Buckets.size() && t >= out.Buckets[bucket + 1].Start)
        ++bucket;
    if (delta > 0)
        out.Buckets[bucket].Entries += delta;
    else
        out.Buckets[bucket].Exits -= delta;
}

// Where a break's mark stands: the stock after the movement, or before it, or what the audit found.
double markStock(std::optional<double> after, std::optional<double> before, const TStockBreak& b) {
    if (after) return *after;
    if (before) return *before;
    return b.Found ? static_cast<double>(*b.Found) : 0;
}

void widen(TStockChartData& out, double stock) {
    out.Lowest = std::min(out.Lowest.value_or(stock), stock);
    out.Highest = std::max(out.Highest.value_or(stock), stock);
}

// Reduced to so many points: every movement while there are no more of them than columns.
bool eachMovement(std::size_t count, int columns) {
    return count <= static_cast<std::size_t>(std::max(columns, 1));
}

} // namespace

std::pair<double, double> StockAxisRange(const TStockChartData& data) {
    double low = 0, high = 1;
    if (data.Lowest && data.Highest) {
        low = *data.Lowest;
        high = *data.Highest;
        if (low > 0 && low < (high - low)) low = 0;
        if (high <= low) high = low + 1;
    }
    return {low, high};
}

TBucketSize BucketSizeFor(double days) {
    // The limits are inclusive: 45 days are still drawn by day, 46 by week.
    if (days <= 45) return TBucketSize::Day;
    if (days <= 366) return TBucketSize::Week;
    if (days <= 5 * 366) return TBucketSize::Month;
    return TBucketSize::Year;
}

TDateTime BucketStart(TDateTime date, TBucketSize size) {
    const double day = std::floor(date);
    int y = 0, m = 0, d = 0;
    switch (size) {
    case TBucketSize::Day:
        return day;
    // Day 0 gives 5, a Saturday counted from Monday. The second fmod is for dates before day 0:
    // day -6 gives -1, then 6, a Sunday, so its week starts on day -12.
    case TBucketSize::Week: {
        // Weeks start on Monday; day 0 (30 December 1899) was a Saturday.
        const int weekday = static_cast<int>(std::fmod(std::fmod(day + 5, 7) + 7, 7)); // 0 = Monday
        return day - weekday;
    }
    case TBucketSize::Month:
        DecodeDate(day, y, m, d);
        return EncodeDate(y, m, 1);
    case TBucketSize::Year:
        DecodeDate(day, y, m, d);
        return EncodeDate(y, 1, 1);
    }
    return day;
}

TDateTime NextBucket(TDateTime start, TBucketSize size) {
    int y = 0, m = 0, d = 0;
    switch (size) {
    case TBucketSize::Day:
        return start + 1;
    case TBucketSize::Week:
        return start + 7;
    case TBucketSize::Month:
        if (start + 31 >= kAfterLastDay) return kAfterLastDay;
        DecodeDate(start, y, m, d);
        return m == 12 ? EncodeDate(y + 1, 1, 1) : EncodeDate(y, m + 1, 1);
    case TBucketSize::Year:
        DecodeDate(start, y, m, d);
        return y >= 9999 ? kAfterLastDay : EncodeDate(y + 1, 1, 1);
    }
    return start + 1;
}

TStockChartData ExtractStockChartData(const TClientDataSet& movements, std::optional<TDateTime> from,
                                      std::optional<TDateTime> to, const TProgressFn& progress) {
    TStockChartData out;
    const TMovementRows rows(movements);
    const bool loaded = movements.Active() && rows.Packet;
    std::vector<uint32_t> order;
    if (loaded) order = StockChainOrder(movements);

    std::optional<TDateTime> first, last;
    std::vector<std::pair<TDateTime, double>> deltas; // (time, atual - anterior)
    out.Times.reserve(order.size());
    out.Stock.reserve(order.size());
    uint64_t read = 0;
    for (const uint32_t row : order) {
        if (++read % kProgressEvery == 0) ReportProgress(progress, read, order.size());
        const auto t = timeOf(rows, row);
        if (!t) continue;
        if (!first) first = t;
        last = t;
        const auto before = valueOf(rows, kColEstoqueAnterior, row);
        const auto after = valueOf(rows, kColEstoqueAtual, row);
        if (!out.Opening && out.Times.empty() && before) out.Opening = before;
        if (after) {
            out.Times.push_back(*t);
            out.Stock.push_back(*after);
        }
        if (before && after) deltas.emplace_back(*t, *after - *before);
    }
    if (loaded) {
        for (const auto& b : AuditStock(movements).Breaks) {
            const auto t = timeOf(rows, b.Row);
            if (!t) continue;
            const double stock = markStock(valueOf(rows, kColEstoqueAtual, b.Row),
                                           valueOf(rows, kColEstoqueAnterior, b.Row), b);
            out.Breaks.push_back({*t, stock, b.Kind == TStockBreakKind::Chain});
        }
    }
    if (!out.Stock.empty()) {
        for (double v : out.Stock)
            widen(out, v);
        if (out.Opening) widen(out, *out.Opening);
        for (const auto& b : out.Breaks)
            widen(out, b.Stock);
    }

    setPeriod(out, from, to, first, last);
    std::size_t bucket = 0;
    for (const auto& [t, delta] : deltas)
        addToBucket(out, bucket, t, delta);
    return out;
}

TStepLine::TStepLine(TDateTime from, TDateTime to, int columns, std::size_t count,
                     std::optional<double> opening)
    : FFrom(from), FTo(to), FColumns(std::max(columns, 1)), FEach(eachMovement(count, columns)),
      FFirst(!opening), FPrevious(opening.value_or(0)) {}

void TStepLine::add(double x, double y) {
    if (!FPoints.empty() && FPoints.back().x() == x && FPoints.back().y() == y) return;
    FPoints.emplace_back(x, y);
}

void TStepLine::flush() {
    if (FColumn < 0) return;
    add(FX, FEntering);
    add(FX, FLow);
    add(FX, FHigh);
    add(FX, FPrevious);
}

void TStepLine::Add(TDateTime time, double stock) {
    if (FFirst) FPrevious = stock; // no opening: the first movement's own stock
    FFirst = false;
    FAny = true;
    if (FEach) {
        add(time, FPrevious);
        add(time, stock);
        FPrevious = stock;
        return;
    }
    const int column = columnAt(time, FFrom, FTo, FColumns);
    if (column != FColumn) {
        flush();
        FColumn = column;
        FX = time;
        FEntering = FLow = FHigh = FPrevious;
    }
    FLow = std::min(FLow, stock);
    FHigh = std::max(FHigh, stock);
    FPrevious = stock;
}

std::vector<QPointF> TStepLine::Finish() {
    if (!FAny) return {};
    flush();
    FColumn = -1;
    // The last stock carries on to the end of the period.
    if (FTo > FPoints.back().x()) add(FTo, FPrevious);
    return std::move(FPoints);
}

std::vector<QPointF> StepLinePoints(const TStockChartData& data, TDateTime from, TDateTime to, int columns) {
    const std::size_t n = data.Times.size();
    if (n == 0) return {};
    TStepLine line(from, to, columns, n, data.Opening);
    for (std::size_t i = 0; i < n; ++i)
        line.Add(data.Times[i], data.Stock[i]);
    return line.Finish();
}

TColumnMarks::TColumnMarks(TDateTime from, TDateTime to, int columns)
    : FFrom(from), FTo(to), FColumns(std::max(columns, 1)),
      FTaken(static_cast<std::size_t>(FColumns), false) {}

void TColumnMarks::Add(TDateTime time, double stock) {
    const auto column = static_cast<std::size_t>(columnAt(time, FFrom, FTo, FColumns));
    if (FTaken[column]) return;
    FTaken[column] = true;
    FPoints.emplace_back(time, stock);
}

std::vector<QPointF> BreakPoints(const TStockChartData& data, bool chain, TDateTime from, TDateTime to,
                                 int columns) {
    TColumnMarks marks(from, to, columns);
    for (const auto& b : data.Breaks)
        if (b.Chain == chain) marks.Add(b.Time, b.Stock);
    return marks.Points();
}

namespace {
// The marks kept while the width is not known yet: rows before the first stock hold none.
constexpr std::size_t kMostEarlyMarks = std::size_t{1} << 16;
} // namespace

TStockChartStream::TStockChartStream(std::optional<TDateTime> from, std::optional<TDateTime> to,
                                     const TStockChartSpan& span, TColumnsFor columnsFor,
                                     std::optional<std::optional<double>> opening)
    : FColumnsFor(std::move(columnsFor)), FStockRows(span.StockRows), FAuditor([this](const TStockBreak& b) {
          if (!b.Date) return;
          mark(*b.Date + b.Time.value_or(0) / kMsPerDay, markStock(FAfter, FBefore, b),
               b.Kind == TStockBreakKind::Chain);
      }) {
    auto day = [](std::optional<int32_t> d) {
        return d ? std::optional<TDateTime>(static_cast<TDateTime>(*d)) : std::nullopt;
    };
    setPeriod(FData, from, to, day(span.FirstDay), day(span.LastDay));
    if (span.StockRows > 0 && span.Lowest && span.Highest) {
        widen(FData, static_cast<double>(*span.Lowest));
        widen(FData, static_cast<double>(*span.Highest));
    }
    if (opening) {
        FData.Opening = *opening;
        FOpeningKnown = true;
    }
    // Without a stock the range does not depend on the opening stock.
    if (FOpeningKnown || FStockRows == 0) layOut();
}

void TStockChartStream::layOut() {
    if (FLine) return;
    if (FData.Opening && FData.Lowest) widen(FData, *FData.Opening);
    const int columns = FColumnsFor(FData);
    FData.Reduced = TStockChartData::TReduced{columns, {}, {}, {}};
    FLine.emplace(FData.From, FData.To, columns, FStockRows, FData.Opening);
    FChain.emplace(FData.From, FData.To, columns);
    FOther.emplace(FData.From, FData.To, columns);
    for (const TMark& m : FEarlyMarks)
        (m.Chain ? *FChain : *FOther).Add(m.Time, m.Stock);
    FEarlyMarks = {};
}

void TStockChartStream::mark(TDateTime time, double stock, bool chain) {
    if (FLine) {
        (chain ? *FChain : *FOther).Add(time, stock);
    } else if (FEarlyMarks.size() < kMostEarlyMarks) {
        FEarlyMarks.push_back({time, stock, chain});
    } else {
        FReadAgain = true;
    }
}

void TStockChartStream::Add(const TMovementRows& rows, uint32_t row) {
    const auto t = timeOf(rows, row);
    FBefore = valueOf(rows, kColEstoqueAnterior, row);
    FAfter = valueOf(rows, kColEstoqueAtual, row);
    if (t && !FOpeningKnown && (FBefore || FAfter)) {
        // The first stock: the opening, when it is the stock before.
        FData.Opening = FBefore;
        FOpeningKnown = true;
        if (!FReadAgain) layOut();
    }
    if (!FReadAgain) {
        if (t && FAfter) FLine->Add(*t, *FAfter);
        if (t && FBefore && FAfter) addToBucket(FData, FBucket, *t, *FAfter - *FBefore);
    }
    FAuditor.Add(StockMovementAt(rows, row, FRead++));
}

TStockChartData TStockChartStream::Finish() {
    layOut();
    FData.Reduced->Line = FLine->Finish();
    FData.Reduced->Chain = FChain->Points();
    FData.Reduced->Other = FOther->Points();
    return std::move(FData);
}

TStockChartData StreamStockChartData(IStockChartRows& rows, std::optional<TDateTime> from,
                                     std::optional<TDateTime> to,
                                     const TStockChartStream::TColumnsFor& columnsFor) {
    const TStockChartSpan span = rows.Span();
    std::optional<std::optional<double>> opening;
    for (;;) {
        TStockChartStream stream(from, to, span, columnsFor, opening);
        rows.Read([&](const TMovementRows& batch) {
            for (uint32_t r = 0; r < batch.RowCount; ++r)
                stream.Add(batch, r);
        });
        if (!stream.ReadAgain()) return stream.Finish();
        opening = stream.Opening();
    }
}

} // namespace stock_chart
