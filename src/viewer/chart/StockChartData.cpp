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
    if (to <= from) return 0;
    const int c = static_cast<int>((t - from) / (to - from) * columns);
    return std::clamp(c, 0, columns - 1);
}

} // namespace

TBucketSize BucketSizeFor(double days) {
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
            auto stock = valueOf(rows, kColEstoqueAtual, b.Row);
            if (!stock) stock = valueOf(rows, kColEstoqueAnterior, b.Row);
            if (!stock) stock = b.Found ? std::optional<double>(static_cast<double>(*b.Found)) : std::nullopt;
            out.Breaks.push_back({*t, stock.value_or(0), b.Kind == TStockBreakKind::Chain});
        }
    }

    const TDateTime today = std::floor(Date());
    out.From = from ? std::floor(*from) : (first ? std::floor(*first) : (to ? std::floor(*to) : today));
    out.To = to ? std::floor(*to) + 1 : (last ? std::floor(*last) + 1 : out.From + 1);
    if (out.To <= out.From) out.To = out.From + 1;
    out.BucketSize = BucketSizeFor(out.To - out.From);
    for (TDateTime b = BucketStart(out.From, out.BucketSize); b < out.To; b = NextBucket(b, out.BucketSize))
        out.Buckets.push_back({b, 0, 0});
    // Deltas are in time order, as are the buckets.
    std::size_t bucket = 0;
    for (const auto& [t, delta] : deltas) {
        if (out.Buckets.empty() || t < out.Buckets.front().Start) continue;
        while (bucket + 1 < out.Buckets.size() && t >= out.Buckets[bucket + 1].Start)
            ++bucket;
        if (t >= out.To) break;
        if (delta > 0)
            out.Buckets[bucket].Entries += delta;
        else
            out.Buckets[bucket].Exits -= delta;
    }
    return out;
}

std::vector<QPointF> StepLinePoints(const TStockChartData& data, TDateTime from, TDateTime to, int columns) {
    std::vector<QPointF> points;
    const std::size_t n = data.Times.size();
    if (n == 0) return points;
    columns = std::max(columns, 1);
    double previous = data.Opening.value_or(data.Stock.front());
    auto add = [&](double x, double y) {
        if (!points.empty() && points.back().x() == x && points.back().y() == y) return;
        points.emplace_back(x, y);
    };
    if (n <= static_cast<std::size_t>(columns)) {
        for (std::size_t i = 0; i < n; ++i) {
            add(data.Times[i], previous);
            add(data.Times[i], data.Stock[i]);
            previous = data.Stock[i];
        }
    } else {
        std::size_t i = 0;
        while (i < n) {
            const int column = columnAt(data.Times[i], from, to, columns);
            const double x = data.Times[i];
            const double entering = previous;
            double low = entering, high = entering;
            while (i < n && columnAt(data.Times[i], from, to, columns) == column) {
                low = std::min(low, data.Stock[i]);
                high = std::max(high, data.Stock[i]);
                previous = data.Stock[i];
                ++i;
            }
            add(x, entering);
            add(x, low);
            add(x, high);
            add(x, previous);
        }
    }
    // The last stock carries on to the end of the period.
    if (to > points.back().x()) add(to, previous);
    return points;
}

std::vector<QPointF> BreakPoints(const TStockChartData& data, bool chain, TDateTime from, TDateTime to,
                                 int columns) {
    std::vector<QPointF> points;
    columns = std::max(columns, 1);
    std::vector<bool> taken(static_cast<std::size_t>(columns), false);
    for (const auto& b : data.Breaks) {
        if (b.Chain != chain) continue;
        const auto column = static_cast<std::size_t>(columnAt(b.Time, from, to, columns));
        if (taken[column]) continue;
        taken[column] = true;
        points.emplace_back(b.Time, b.Stock);
    }
    return points;
}

} // namespace stock_chart
