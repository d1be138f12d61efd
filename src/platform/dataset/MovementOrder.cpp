#include "platform/dataset/MovementOrder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "platform/core/DateTime.h"

namespace {

constexpr int64_t kNullKey = TMovementOrder::kNullKey;

int bitsFor(uint64_t v) {
    int bits = 0;
    while (bits < 64 && (v >> bits) != 0)
        ++bits;
    return bits;
}

// The smallest and largest value of a column's first n rows, NULLs left out; none when every
// value is NULL.
struct TRange {
    int64_t Min = std::numeric_limits<int64_t>::max(), Max = kNullKey;
    bool Empty() const { return Min > Max; }
    void Add(int64_t v) { Min = std::min(Min, v), Max = std::max(Max, v); }
};

bool anyNull(const TInt32Values& c, uint32_t n) {
    uint64_t any = 0;
    for (uint32_t w = 0; w < n / 64; ++w)
        any |= c.Nulls[w];
    if (n % 64) any |= c.Nulls[n / 64] & ((uint64_t(1) << (n % 64)) - 1);
    return any != 0;
}

TRange rangeOf(const TInt32Values& c, uint32_t n) {
    TRange range;
    if (!anyNull(c, n)) { // the usual case, in a loop the compiler vectorizes
        int32_t lo = std::numeric_limits<int32_t>::max(), hi = std::numeric_limits<int32_t>::min();
        for (uint32_t r = 0; r < n; ++r)
            lo = std::min(lo, c[r]), hi = std::max(hi, c[r]);
        if (n) range.Add(lo), range.Add(hi);
        return range;
    }
    for (uint32_t r = 0; r < n; ++r)
        if (!c.IsNull(r)) range.Add(c[r]);
    return range;
}

// The digit width of a counting pass over n records: about one record to a bucket, and buckets
// few enough for their write positions to stay in cache.
int digitBits(size_t n, int bits) {
    return std::min(bits, std::clamp(bitsFor(n), 4, 11));
}

// The date part of a date-time key (its days) is read 2^UnitShift days to a unit where the
// dates span more than 65536 days; a bucket's keys span no more than 32 bits.
int unitShiftFor(uint64_t dateSpan) {
    return std::max(0, bitsFor(dateSpan - 1) - 16);
}
constexpr uint64_t kBucketKeys = uint64_t(1) << 32;

// From this many rows on, the buckets are sorted on several threads.
constexpr uint32_t kThreadedRows = 1u << 16;

} // namespace

TMovementOrder::TMovementOrder(const TColumn* date, const TColumn* time, uint32_t rowCount)
    : FDate(date), FTime(time), FRows(rowCount), FD(date), FT(time), FNarrow(FD && FT) {}

TMovementOrder::TPlan TMovementOrder::plan() const {
    TRange d, t;
    if (FNarrow) {
        d = rangeOf(FD, FRows);
        t = rangeOf(FT, FRows);
    } else {
        for (uint32_t r = 0; r < FRows; ++r) {
            if (const int64_t v = DateKey(r); v != kNullKey) d.Add(v);
            if (const int64_t v = TimeKey(r); v != kNullKey) t.Add(v);
        }
    }
    TPlan p;
    p.DateSpan = d.Empty() ? 1 : uint64_t(d.Max - d.Min) + 2;
    p.TimeSpan = t.Empty() ? 1 : uint64_t(t.Max - t.Min) + 2;
    p.MinDate = d.Empty() ? 0 : d.Min;
    p.MinTime = t.Empty() ? 0 : t.Min;
    p.Packs = p.DateSpan <= std::numeric_limits<uint64_t>::max() / p.TimeSpan;
    return p;
}

int64_t TMovementOrder::wideKey(const TColumn* c, uint32_t r, bool date) {
    if (!c || c->IsNull(r) || c->Storage() != TStorage::Float64) return kNullKey;
    const double v = c->Float64(r);
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6) return kNullKey;
    return date ? DateTimeToDays(v) : DateTimeToMsOfDay(v);
}

bool TMovementOrder::Stored() const {
    int64_t lastDate = kNullKey, lastTime = kNullKey;
    for (uint32_t r = 0; r < FRows; ++r) {
        const int64_t d = DateKey(r), t = TimeKey(r);
        if (d < lastDate || (d == lastDate && t < lastTime)) return false;
        lastDate = d;
        lastTime = t;
    }
    return true;
}

std::vector<uint32_t> TMovementOrder::Rows() const {
    std::vector<uint32_t> order(FRows);
    if (Stored()) {
        for (uint32_t i = 0; i < FRows; ++i)
            order[i] = i;
        return order;
    }
    uint32_t i = 0;
    Visit([](uint32_t, TOrderedRow&) {},
          [&](const TOrderedRow* m, const TOrderedRow* end) {
              for (; m != end; ++m)
                  order[i++] = m->Row;
          });
    return order;
}

bool TMovementOrder::TPlan::Bucketed() const {
    return Packs && TimeSpan <= (kBucketKeys >> unitShiftFor(DateSpan));
}

unsigned TMovementOrder::threads() const {
    return FRows < kThreadedRows ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

void TMovementOrder::sortByFields(TOrderedRow* rows, uint32_t n) const {
    std::stable_sort(rows, rows + n, [&](const TOrderedRow& x, const TOrderedRow& y) {
        const int64_t dx = DateKey(x.Row), dy = DateKey(y.Row);
        return dx != dy ? dx < dy : TimeKey(x.Row) < TimeKey(y.Row);
    });
}

// A counting pass by day, then the days grouped into a few hundred buckets of about equal size
// whose keys span at most 32 bits; each bucket's End is its begin until the rows are scattered.
TMovementOrder::TBuckets TMovementOrder::planBuckets(const TPlan& plan) const {
    TBuckets b;
    b.UnitShift = unitShiftFor(plan.DateSpan);
    const size_t units = static_cast<size_t>(((plan.DateSpan - 1) >> b.UnitShift) + 1);
    std::vector<uint32_t> perUnit(units);
    for (uint32_t r = 0; r < FRows; ++r)
        ++perUnit[plan.DayKey(DateKey(r)) >> b.UnitShift];
    b.Of.resize(units);
    const uint64_t unitKeys = (uint64_t(1) << b.UnitShift) * plan.TimeSpan;
    const uint32_t target = std::max<uint32_t>(1024, FRows / 256);
    uint32_t placed = 0;
    for (size_t u = 0; u < units;) {
        const size_t first = u;
        uint32_t count = 0;
        while (u < units && (count < target || perUnit[u] == 0) && (u - first + 1) * unitKeys <= kBucketKeys)
            b.Of[u] = static_cast<uint32_t>(b.List.size()), count += perUnit[u++];
        // Keys of the bucket's days: from the first one's to the end of the last one's.
        const uint64_t base = (uint64_t(first) << b.UnitShift) * plan.TimeSpan;
        const uint64_t end = std::min<uint64_t>(uint64_t(u) << b.UnitShift, plan.DateSpan) * plan.TimeSpan;
        b.List.push_back({placed, base, bitsFor(end - base - 1)});
        placed += count;
        b.Largest = std::max(b.Largest, count);
    }
    return b;
}

TOrderedRow* TMovementOrder::sortBucket(TOrderedRow* a, TOrderedRow* scratch, size_t n, int bits) {
    // Stable as it moves a record only past greater keys; cheap where records are near their place.
    auto insertionSort = [](TOrderedRow* x, size_t m) {
        for (size_t i = 1; i < m; ++i) {
            if (x[i - 1].Key <= x[i].Key) continue;
            const TOrderedRow v = x[i];
            size_t j = i;
            for (; j > 0 && x[j - 1].Key > v.Key; --j)
                x[j] = x[j - 1];
            x[j] = v;
        }
    };
    constexpr size_t kSmall = 32;
    if (n <= kSmall) {
        insertionSort(a, n);
        return a;
    }
    // Most significant digit first: the bits above the digit are equal throughout.
    std::array<uint32_t, (size_t(1) << 11) + 1> start; // filled below as far as the digit needs
    while (bits > 0) {
        const int d = digitBits(n, bits), shift = bits - d;
        const uint64_t mask = (uint64_t(1) << d) - 1;
        const size_t buckets = size_t(1) << d;
        std::fill_n(start.begin(), buckets + 1, 0u);
        for (size_t i = 0; i < n; ++i)
            ++start[((a[i].Key >> shift) & mask) + 1];
        bits = shift;
        uint32_t largest = 0;
        for (size_t b = 1; b <= buckets; ++b) {
            largest = std::max(largest, start[b]);
            start[b] += start[b - 1];
        }
        if (largest == n) continue; // one digit throughout
        for (size_t i = 0; i < n; ++i)
            scratch[start[(a[i].Key >> shift) & mask]++] = a[i];
        // Each record is now within its digit's bucket; start[b] is where bucket b ends.
        if (largest <= kSmall) {
            insertionSort(scratch, n);
            return scratch;
        }
        for (size_t b = 0, from = 0; b < buckets; from = start[b++]) {
            const size_t m = start[b] - from;
            if (m <= kSmall) {
                insertionSort(scratch + from, m);
            } else if (const TOrderedRow* sorted = sortBucket(scratch + from, a + from, m, shift);
                       sorted != scratch + from) {
                std::copy(sorted, sorted + m, scratch + from);
            }
        }
        return scratch;
    }
    return a;
}

// Large lists: the buckets are sorted in place by a few threads, each taking the next bucket not
// yet taken. A thread that cannot start leaves its share to the others; this one always takes
// part.
void TMovementOrder::sortBucketsThreaded(TOrderedRow* rows, const TBuckets& buckets, unsigned threads) const {
    std::atomic<size_t> next{0};
    auto sortBuckets = [&] {
        const auto scratch = std::make_unique_for_overwrite<TOrderedRow[]>(buckets.Largest);
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < buckets.List.size();) {
            const uint32_t from = i == 0 ? 0 : buckets.List[i - 1].End, count = buckets.List[i].End - from;
            TOrderedRow* a = rows + from;
            if (const TOrderedRow* sorted = sortBucket(a, scratch.get(), count, buckets.List[i].Bits);
                sorted != a)
                std::copy(sorted, sorted + count, a);
        }
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(sortBuckets);
        } catch (const std::system_error&) {
            break;
        }
    }
    sortBuckets();
} // the helpers are joined here
