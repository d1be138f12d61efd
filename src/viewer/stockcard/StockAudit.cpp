#include "viewer/stockcard/StockAudit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "viewer/stockcard/MovementColumns.h"

namespace {

// The audit's running state and its one step, shared by the dataset's loop and the stream.
struct TAuditState {
    uint32_t Rows = 0;
    std::optional<int64_t> Opening, PreviousAfter; // the closing balance is the last stock after
    TStockAmount Entries = 0, Exits = 0;
    bool First = true;

    void Into(TStockAuditSummary& s) const {
        s.Rows = Rows;
        s.Opening = Opening;
        s.Closing = PreviousAfter;
        s.Entries = Entries;
        s.Exits = Exits;
    }
};

TStockAmount magnitude(TStockAmount v) {
    return v < 0 ? -v : v;
}

template <class Report> inline void auditStep(TAuditState& s, const TStockMovement& m, Report&& report) {
    ++s.Rows;
    if (s.First) {
        s.Opening = m.Before;
        s.First = false;
    } else if (m.Before && s.PreviousAfter && *m.Before != *s.PreviousAfter) {
        report(TStockBreak{m.Row, TStockBreakKind::Chain, s.PreviousAfter, m.Before, m.Date, m.Time, {}});
    }
    if (!m.Quantity || !m.Before || !m.After) {
        const std::string_view field = !m.Quantity ? "QUANTIDADE"
                                       : !m.Before ? "ESTOQUE_ANTERIOR"
                                                   : "ESTOQUE_ATUAL";
        report(TStockBreak{m.Row, TStockBreakKind::Null, std::nullopt, std::nullopt, m.Date, m.Time, field});
    }
    if (m.Before && m.After) {
        const TStockAmount change = TStockAmount(*m.After) - *m.Before;
        if (change > 0)
            s.Entries += change;
        else
            s.Exits -= change;
        if (m.Quantity) {
            const TStockAmount moved = magnitude(*m.Quantity), changed = magnitude(change);
            if (moved != changed)
                report(TStockBreak{m.Row, TStockBreakKind::Arithmetic, moved, changed, m.Date, m.Time, {}});
        }
    }
    s.PreviousAfter = m.After;
}

// A column of 32-bit values read straight from its arrays; empty for a column stored otherwise.
struct TInt32Column {
    explicit TInt32Column(const TColumn* c) {
        if (c && c->Storage() == TStorage::Int32) Nulls = c->NullWords(), Values = c->Int32Values();
    }
    explicit operator bool() const { return Values != nullptr; }
    bool IsNull(uint32_t r) const { return (Nulls[r >> 6] >> (r & 63)) & 1u; }
    int32_t operator[](uint32_t r) const { return Values[r]; }
    const uint64_t* Nulls = nullptr;
    const int32_t* Values = nullptr;
};

// DATA and HORA of a row as numbers, NULL below every value.
constexpr int64_t kNullKey = std::numeric_limits<int64_t>::min();
struct TChainKeys {
    explicit TChainKeys(const TMovementRows& rows)
        : Date(rows.Columns[kColData]), Time(rows.Columns[kColHora]), D(Date.Column()), T(Time.Column()),
          Narrow(D && T) {}
    int64_t DateKey(uint32_t r) const {
        if (Narrow) return D.IsNull(r) ? kNullKey : D[r];
        const auto v = Date.Days(r);
        return v ? *v : kNullKey;
    }
    int64_t TimeKey(uint32_t r) const {
        if (Narrow) return T.IsNull(r) ? kNullKey : T[r];
        const auto v = Time.MsOfDay(r);
        return v ? *v : kNullKey;
    }
    const TMovementColumnReader& Date;
    const TMovementColumnReader& Time;
    const TInt32Column D, T;
    bool Narrow;
};

int bitsFor(uint64_t v) {
    int bits = 0;
    while (bits < 64 && (v >> bits) != 0)
        ++bits;
    return bits;
}

// A movement on its way into the chain's order: its DATA, HORA key (from its bucket's first),
// and the stock before and after it, gathered once so that the audit then runs through memory
// in sequence. Before is kReadRow when the row is read from the dataset instead: a NULL among
// QUANTIDADE and the two stocks, a quantity that the stocks do not match, or values stored
// wider than 32 bits.
struct TChainRecord {
    uint32_t Key;
    uint32_t Row;
    int32_t Before, After;
};
constexpr int32_t kReadRow = std::numeric_limits<int32_t>::min();

// The smallest and largest value of a column's first n rows, NULLs left out; none when every
// value is NULL.
struct TRange {
    int64_t Min = std::numeric_limits<int64_t>::max(), Max = kNullKey;
    bool Empty() const { return Min > Max; }
    void Add(int64_t v) { Min = std::min(Min, v), Max = std::max(Max, v); }
};

bool anyNull(const TInt32Column& c, uint32_t n) {
    uint64_t any = 0;
    for (uint32_t w = 0; w < n / 64; ++w)
        any |= c.Nulls[w];
    if (n % 64) any |= c.Nulls[n / 64] & ((uint64_t(1) << (n % 64)) - 1);
    return any != 0;
}

TRange rangeOf(const TInt32Column& c, uint32_t n) {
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

// How DATA and HORA pack into one key: DATA above HORA, each as its distance from its smallest
// value plus one, NULL as 0 (below every value).
struct TChainPlan {
    bool Packs = false; // the key fits 64 bits
    int64_t MinDate = 0, MinTime = 0;
    uint64_t DateSpan = 1, TimeSpan = 1; // the packed DATA below DateSpan, HORA below TimeSpan

    TChainPlan(const TChainKeys& keys, uint32_t n) {
        TRange date, time;
        if (keys.Narrow) {
            date = rangeOf(keys.D, n);
            time = rangeOf(keys.T, n);
        } else {
            for (uint32_t r = 0; r < n; ++r) {
                if (const int64_t d = keys.DateKey(r); d != kNullKey) date.Add(d);
                if (const int64_t t = keys.TimeKey(r); t != kNullKey) time.Add(t);
            }
        }
        DateSpan = date.Empty() ? 1 : uint64_t(date.Max - date.Min) + 2;
        TimeSpan = time.Empty() ? 1 : uint64_t(time.Max - time.Min) + 2;
        MinDate = date.Empty() ? 0 : date.Min;
        MinTime = time.Empty() ? 0 : time.Min;
        Packs = DateSpan <= std::numeric_limits<uint64_t>::max() / TimeSpan;
    }
    uint64_t DayKey(int64_t d) const { return d != kNullKey ? uint64_t(d - MinDate) + 1 : 0; }
    uint64_t Key(int64_t d, int64_t t) const {
        const uint64_t tk = t != kNullKey ? uint64_t(t - MinTime) + 1 : 0;
        return DayKey(d) * TimeSpan + tk;
    }
};

// Whether the stored order is already the chain's (the usual case: the statement asks for
// DATA, HORA).
bool inChainOrder(const TChainKeys& keys, uint32_t n) {
    int64_t lastDate = kNullKey, lastTime = kNullKey;
    for (uint32_t r = 0; r < n; ++r) {
        const int64_t d = keys.DateKey(r), t = keys.TimeKey(r);
        if (d < lastDate || (d == lastDate && t < lastTime)) return false;
        lastDate = d;
        lastTime = t;
    }
    return true;
}

// The digit width of a counting pass over n records: about one record to a bucket, and buckets
// few enough for their write positions to stay in cache.
int digitBits(size_t n, int bits) {
    return std::min(bits, std::clamp(bitsFor(n), 4, 11));
}

// Sorts a[0, n) stably by the low `bits` bits of Key (the bits above are equal throughout), most
// significant digit first; scratch holds n records. Gives where the sorted records are: a, or
// scratch.
TChainRecord* sortBucket(TChainRecord* a, TChainRecord* scratch, size_t n, int bits) {
    // Stable as it moves a record only past greater keys; cheap where records are near their place.
    auto insertionSort = [](TChainRecord* x, size_t m) {
        for (size_t i = 1; i < m; ++i) {
            if (x[i - 1].Key <= x[i].Key) continue;
            const TChainRecord v = x[i];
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
            } else if (const TChainRecord* sorted = sortBucket(scratch + from, a + from, m, shift);
                       sorted != scratch + from) {
                std::copy(sorted, sorted + m, scratch + from);
            }
        }
        return scratch;
    }
    return a;
}

// From this many rows on, the buckets are sorted on several threads.
constexpr uint32_t kThreadedRows = 1u << 16;

// Visits the rows (and, with Values, their three values) in the chain's order, a run of records
// at a time. A stable sort by the packed key: a counting pass by DATA, then one pass that reads
// the columns in sequence and scatters them into a few hundred buckets of whole days; each
// bucket is then sorted in cache and visited while it is there.
template <bool Values, class Visit>
void visitChain(const TMovementRows& rows, const TChainKeys& keys, const TChainPlan& plan, Visit&& visit) {
    const uint32_t n = rows.RowCount;
    const TInt32Column q(rows.Columns[kColQuantidade].Column()),
        b(rows.Columns[kColEstoqueAnterior].Column()), a(rows.Columns[kColEstoqueAtual].Column());
    const bool narrow = Values && q && b && a;
    auto record = [&](uint32_t r, uint32_t key) {
        if (!narrow || q.IsNull(r) || b.IsNull(r) || a.IsNull(r) ||
            std::llabs(q[r]) != std::llabs(int64_t(a[r]) - b[r]))
            return TChainRecord{key, r, kReadRow, 0};
        return TChainRecord{key, r, b[r], a[r]};
    };
    const auto out = std::make_unique_for_overwrite<TChainRecord[]>(n);
    // The rows counted by day (by runs of 2^unitShift days where the dates span more than 65536
    // days); a bucket's keys must span no more than 32 bits.
    const int unitShift = std::max(0, bitsFor(plan.DateSpan - 1) - 16);
    constexpr uint64_t kKeys = uint64_t(1) << 32;
    if (!plan.Packs || plan.TimeSpan > (kKeys >> unitShift)) {
        // The key does not fit: compare the two fields in turn.
        for (uint32_t r = 0; r < n; ++r)
            out[r] = record(r, 0);
        std::stable_sort(out.get(), out.get() + n, [&](const TChainRecord& x, const TChainRecord& y) {
            const int64_t dx = keys.DateKey(x.Row), dy = keys.DateKey(y.Row);
            return dx != dy ? dx < dy : keys.TimeKey(x.Row) < keys.TimeKey(y.Row);
        });
        visit(out.get(), out.get() + n);
        return;
    }
    const size_t units = static_cast<size_t>(((plan.DateSpan - 1) >> unitShift) + 1);
    std::vector<uint32_t> perUnit(units);
    for (uint32_t r = 0; r < n; ++r)
        ++perUnit[plan.DayKey(keys.DateKey(r)) >> unitShift];
    struct TBucket {
        uint32_t End; // the bucket's rows end here (the next one's begin) once scattered
        uint64_t Base;
        int Bits;
    };
    std::vector<TBucket> buckets;
    // The days grouped into a few hundred buckets of about equal size.
    std::vector<uint32_t> bucketOf(units);
    const uint64_t unitKeys = (uint64_t(1) << unitShift) * plan.TimeSpan;
    const uint32_t target = std::max<uint32_t>(1024, n / 256);
    uint32_t placed = 0, largest = 0;
    for (size_t u = 0; u < units;) {
        const size_t first = u;
        uint32_t count = 0;
        while (u < units && (count < target || perUnit[u] == 0) && (u - first + 1) * unitKeys <= kKeys)
            bucketOf[u] = static_cast<uint32_t>(buckets.size()), count += perUnit[u++];
        // Keys of the bucket's days: from the first one's to the end of the last one's.
        const uint64_t base = (uint64_t(first) << unitShift) * plan.TimeSpan;
        const uint64_t end = std::min<uint64_t>(uint64_t(u) << unitShift, plan.DateSpan) * plan.TimeSpan;
        buckets.push_back({placed, base, bitsFor(end - base - 1)});
        placed += count;
        largest = std::max(largest, count);
    }
    for (uint32_t r = 0; r < n; ++r) {
        const int64_t d = keys.DateKey(r);
        TBucket& bucket = buckets[bucketOf[plan.DayKey(d) >> unitShift]];
        out[bucket.End++] = record(r, static_cast<uint32_t>(plan.Key(d, keys.TimeKey(r)) - bucket.Base));
    }
    const unsigned threads = n < kThreadedRows ? 1 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    if (threads == 1) {
        const auto scratch = std::make_unique_for_overwrite<TChainRecord[]>(largest);
        uint32_t from = 0;
        for (const TBucket& bucket : buckets) {
            const TChainRecord* sorted =
                sortBucket(out.get() + from, scratch.get(), bucket.End - from, bucket.Bits);
            visit(sorted, sorted + (bucket.End - from));
            from = bucket.End;
        }
        return;
    }
    // Large lists: the buckets are sorted in place by a few threads, each taking the next bucket
    // not yet taken, and then visited in order. A thread that cannot start leaves its share to
    // the others; this one always takes part.
    std::atomic<size_t> next{0};
    auto sortBuckets = [&] {
        const auto scratch = std::make_unique_for_overwrite<TChainRecord[]>(largest);
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < buckets.size();) {
            const uint32_t from = i == 0 ? 0 : buckets[i - 1].End, count = buckets[i].End - from;
            TChainRecord* a = out.get() + from;
            if (const TChainRecord* sorted = sortBucket(a, scratch.get(), count, buckets[i].Bits);
                sorted != a)
                std::copy(sorted, sorted + count, a);
        }
    };
    {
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
    visit(out.get(), out.get() + n);
}

} // namespace

std::string StockAmountText(TStockAmount v) {
    if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
        return std::to_string(static_cast<int64_t>(v));
    // From the last digit backwards; the magnitude as unsigned, so that the smallest value
    // has one too.
    unsigned __int128 u = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    char digits[41];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + static_cast<int>(u % 10));
        u /= 10;
    } while (u != 0);
    if (v < 0) *--p = '-';
    return std::string(p, digits + sizeof digits);
}

const char* StockBreakKindName(TStockBreakKind kind) {
    switch (kind) {
    case TStockBreakKind::Chain:
        return "chain";
    case TStockBreakKind::Arithmetic:
        return "arithmetic";
    case TStockBreakKind::Null:
        return "null";
    }
    return "";
}

const char* StockBreakKindTitle(TStockBreakKind kind) {
    switch (kind) {
    case TStockBreakKind::Chain:
        return "Encadeamento";
    case TStockBreakKind::Arithmetic:
        return "Aritm\xE9tica";
    case TStockBreakKind::Null:
        return "Valor nulo";
    }
    return "";
}

std::vector<uint32_t> StockChainOrder(const TClientDataSet& movements) {
    const TMovementRows rows(movements);
    const uint32_t n = rows.RowCount;
    std::vector<uint32_t> order(n);
    const TChainKeys keys(rows);
    if (inChainOrder(keys, n)) {
        for (uint32_t i = 0; i < n; ++i)
            order[i] = i;
        return order;
    }
    uint32_t i = 0;
    visitChain<false>(rows, keys, TChainPlan(keys, n), [&](const TChainRecord* m, const TChainRecord* end) {
        for (; m != end; ++m)
            order[i++] = m->Row;
    });
    return order;
}

TStockAuditSummary AuditStock(const TClientDataSet& movements) {
    const TMovementRows rows(movements);
    const TChainKeys keys(rows);
    const auto& cols = rows.Columns;
    const TInt32Column q(cols[kColQuantidade].Column()), b(cols[kColEstoqueAnterior].Column()),
        a(cols[kColEstoqueAtual].Column());
    const bool narrow = q && b && a;

    TStockAuditSummary summary;
    TAuditState state;
    auto keep = [&](TStockBreak brk) { summary.Breaks.push_back(brk); };
    auto slow = [&](uint32_t r) {
        auditStep(state,
                  TStockMovement{r, cols[kColData].Days(r), cols[kColHora].MsOfDay(r),
                                 cols[kColQuantidade].Integer(r), cols[kColEstoqueAnterior].Integer(r),
                                 cols[kColEstoqueAtual].Integer(r)},
                  keep);
    };
    // One movement of 32-bit values: one that holds together is taken in straight, any other is
    // read again from the dataset.
    auto step = [&](uint32_t r, int64_t qv, int64_t bv, int64_t av) {
        const int64_t change = av - bv;
        if (state.PreviousAfter && !state.First && bv == *state.PreviousAfter &&
            std::llabs(qv) == std::llabs(change)) {
            ++state.Rows;
            if (change > 0)
                state.Entries += change;
            else
                state.Exits -= change;
            state.PreviousAfter = av;
            return;
        }
        slow(r);
    };
    // Usually the rows are stored in date and time order already (as the statement asks): the
    // audit runs over them in place and gives up at the first row out of order.
    auto inPlace = [&] {
        int64_t lastDate = kNullKey, lastTime = kNullKey;
        for (uint32_t r = 0; r < rows.RowCount; ++r) {
            const int64_t d = keys.DateKey(r), t = keys.TimeKey(r);
            if (d < lastDate || (d == lastDate && t < lastTime)) return false;
            lastDate = d;
            lastTime = t;
            if (narrow && !q.IsNull(r) && !b.IsNull(r) && !a.IsNull(r))
                step(r, q[r], b[r], a[r]);
            else
                slow(r);
        }
        return true;
    };
    if (!inPlace()) {
        summary = {};
        state = {};
        // A run of movements that hold together is summed up in registers; any other movement
        // takes the full step.
        auto run = [&](const TChainRecord* m, const TChainRecord* end) {
            while (m != end) {
                if (!state.First && state.PreviousAfter) {
                    // Each change of 32-bit stocks is below 2^32 and a run holds fewer than 2^32
                    // of them, so the run's sums fit 64 unsigned bits.
                    int64_t previous = *state.PreviousAfter;
                    uint64_t entries = 0, exits = 0;
                    const TChainRecord* from = m;
                    for (; m != end && m->Before != kReadRow && m->Before == previous; ++m) {
                        const int64_t change = int64_t(m->After) - m->Before;
                        entries += change > 0 ? uint64_t(change) : 0;
                        exits += change < 0 ? uint64_t(-change) : 0;
                        previous = m->After;
                    }
                    state.Rows += static_cast<uint32_t>(m - from);
                    state.Entries += entries;
                    state.Exits += exits;
                    state.PreviousAfter = previous;
                    if (m == end) break;
                }
                slow(m->Row);
                ++m;
            }
        };
        visitChain<true>(rows, keys, TChainPlan(keys, rows.RowCount), run);
    }
    state.Into(summary);
    return summary;
}

void TStockAuditor::report(TStockBreak b) {
    ++FBreakCount;
    if (FSink)
        FSink(b);
    else
        FSummary.Breaks.push_back(b);
}

void TStockAuditor::Add(const TStockMovement& m) {
    TAuditState s{FSummary.Rows, FSummary.Opening, FPreviousAfter, FSummary.Entries, FSummary.Exits, FFirst};
    auditStep(s, m, [this](TStockBreak b) { report(b); });
    s.Into(FSummary);
    FPreviousAfter = s.PreviousAfter;
    FFirst = s.First;
}

TStockAuditSummary TStockAuditor::Finish() {
    TStockAuditSummary done = std::move(FSummary);
    FSummary = {};
    FPreviousAfter.reset();
    FFirst = true;
    FBreakCount = 0;
    return done;
}
