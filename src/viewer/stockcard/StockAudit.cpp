#include "viewer/stockcard/StockAudit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/dataset/ClientDataSet.h"
#include "viewer/stockcard/MovementColumns.h"

namespace {

// The audit's running state and its one step, shared by the dataset's loop and the stream.
struct TAuditState {
    uint32_t Rows = 0;
    std::optional<int64_t> Opening, PreviousAfter; // the closing balance is the last stock after
    int64_t Entries = 0, Exits = 0;
    bool First = true;

    void Into(TStockAuditSummary& s) const {
        s.Rows = Rows;
        s.Opening = Opening;
        s.Closing = PreviousAfter;
        s.Entries = Entries;
        s.Exits = Exits;
    }
};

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
        const int64_t change = *m.After - *m.Before;
        if (change > 0)
            s.Entries += change;
        else
            s.Exits -= change;
        if (m.Quantity) {
            const int64_t moved = std::llabs(*m.Quantity), changed = std::llabs(change);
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

// A movement on its way into the chain's order: its DATA, HORA key and the three values the audit
// reads, gathered once so that the audit then runs through memory in sequence. Quantity is
// kReadRow when the row is read from the dataset instead (a NULL among the three, or values
// stored wider than 32 bits).
struct TChainRecord {
    uint64_t Key;
    uint32_t Row;
    int32_t Quantity, Before, After;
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
    uint64_t TimeSpan = 1;
    int KeyBits = 0;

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
        const uint64_t dateSpan = date.Empty() ? 1 : uint64_t(date.Max - date.Min) + 2;
        TimeSpan = time.Empty() ? 1 : uint64_t(time.Max - time.Min) + 2;
        MinDate = date.Empty() ? 0 : date.Min;
        MinTime = time.Empty() ? 0 : time.Min;
        Packs = dateSpan <= std::numeric_limits<uint64_t>::max() / TimeSpan;
        KeyBits = Packs ? bitsFor(dateSpan * TimeSpan - 1) : 64;
    }
    uint64_t Key(int64_t d, int64_t t) const {
        const uint64_t dk = d != kNullKey ? uint64_t(d - MinDate) + 1 : 0;
        const uint64_t tk = t != kNullKey ? uint64_t(t - MinTime) + 1 : 0;
        return dk * TimeSpan + tk;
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

// Visits the rows (and, with Values, their three values) in the chain's order, a run of records
// at a time. A stable sort by the packed key: its first counting pass reads the columns in
// sequence and scatters them into a few hundred buckets; each bucket is then sorted in cache and
// visited while it is there.
template <bool Values, class Visit>
void visitChain(const TMovementRows& rows, const TChainKeys& keys, const TChainPlan& plan, Visit&& visit) {
    const uint32_t n = rows.RowCount;
    const TInt32Column q(rows.Columns[kColQuantidade].Column()),
        b(rows.Columns[kColEstoqueAnterior].Column()), a(rows.Columns[kColEstoqueAtual].Column());
    const bool narrow = Values && q && b && a;
    auto record = [&](uint32_t r, uint64_t key) {
        if (!narrow || q.IsNull(r) || b.IsNull(r) || a.IsNull(r)) return TChainRecord{key, r, kReadRow, 0, 0};
        return TChainRecord{key, r, q[r], b[r], a[r]};
    };
    const auto out = std::make_unique_for_overwrite<TChainRecord[]>(n);
    if (!plan.Packs) { // the key does not fit 64 bits: compare the two fields in turn
        for (uint32_t r = 0; r < n; ++r)
            out[r] = record(r, 0);
        std::stable_sort(out.get(), out.get() + n, [&](const TChainRecord& x, const TChainRecord& y) {
            const int64_t dx = keys.DateKey(x.Row), dy = keys.DateKey(y.Row);
            return dx != dy ? dx < dy : keys.TimeKey(x.Row) < keys.TimeKey(y.Row);
        });
        visit(out.get(), out.get() + n);
        return;
    }
    auto keyOf = [&](uint32_t r) { return plan.Key(keys.DateKey(r), keys.TimeKey(r)); };
    // Few buckets to write into at once, so that their pages stay within reach.
    const int d = std::min(digitBits(n, plan.KeyBits), 8), shift = plan.KeyBits - d;
    const size_t buckets = size_t(1) << d;
    std::vector<uint32_t> start(buckets + 1);
    for (uint32_t r = 0; r < n; ++r)
        ++start[(keyOf(r) >> shift) + 1];
    uint32_t largest = 0;
    for (size_t i = 1; i <= buckets; ++i) {
        largest = std::max(largest, start[i]);
        start[i] += start[i - 1];
    }
    for (uint32_t r = 0; r < n; ++r) {
        const uint64_t key = keyOf(r);
        out[start[key >> shift]++] = record(r, key);
    }
    // start[i] is now where bucket i ends.
    const auto scratch = std::make_unique_for_overwrite<TChainRecord[]>(largest);
    for (size_t i = 0, from = 0; i < buckets; from = start[i++]) {
        const TChainRecord* sorted = sortBucket(out.get() + from, scratch.get(), start[i] - from, shift);
        visit(sorted, sorted + (start[i] - from));
    }
}

} // namespace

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
                    int64_t previous = *state.PreviousAfter, entries = state.Entries, exits = state.Exits;
                    const TChainRecord* from = m;
                    for (; m != end && m->Quantity != kReadRow; ++m) {
                        const int64_t change = int64_t(m->After) - m->Before;
                        if (m->Before != previous || std::llabs(m->Quantity) != std::llabs(change)) break;
                        entries += change > 0 ? change : 0;
                        exits += change < 0 ? -change : 0;
                        previous = m->After;
                    }
                    state.Rows += static_cast<uint32_t>(m - from);
                    state.Entries = entries;
                    state.Exits = exits;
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
