#include "viewer/stockcard/StockAudit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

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

// DATA and HORA of a row as numbers, NULL below every value.
constexpr int64_t kNullKey = std::numeric_limits<int64_t>::min();
struct TChainKeys {
    explicit TChainKeys(const TMovementRows& rows)
        : Date(rows.Columns[kColData]), Time(rows.Columns[kColHora]), D(Date.Column()), T(Time.Column()),
          Narrow(D && T && D->Storage() == TStorage::Int32 && T->Storage() == TStorage::Int32) {}
    int64_t DateKey(uint32_t r) const {
        if (Narrow) return D->IsNull(r) ? kNullKey : D->Int32(r);
        const auto v = Date.Days(r);
        return v ? *v : kNullKey;
    }
    int64_t TimeKey(uint32_t r) const {
        if (Narrow) return T->IsNull(r) ? kNullKey : T->Int32(r);
        const auto v = Time.MsOfDay(r);
        return v ? *v : kNullKey;
    }
    const TMovementColumnReader& Date;
    const TMovementColumnReader& Time;
    const TColumn* D;
    const TColumn* T;
    bool Narrow;
};

int bitsFor(uint64_t v) {
    int bits = 0;
    while (bits < 64 && (v >> bits) != 0)
        ++bits;
    return bits;
}

// A stable LSD radix sort of the values on their bits [low, low + bits), the digits' counts
// taken in one pass.
void radixSort(std::vector<uint64_t>& values, int low, int bits) {
    constexpr int kDigit = 12;
    constexpr size_t kBuckets = size_t(1) << kDigit;
    const int passes = (bits + kDigit - 1) / kDigit;
    std::vector<std::array<uint32_t, kBuckets>> counts(static_cast<size_t>(passes));
    for (const uint64_t v : values)
        for (int p = 0; p < passes; ++p)
            ++counts[static_cast<size_t>(p)][(v >> (low + p * kDigit)) & (kBuckets - 1)];
    std::vector<uint64_t> other(values.size());
    for (int p = 0; p < passes; ++p) {
        auto& count = counts[static_cast<size_t>(p)];
        uint32_t sum = 0;
        for (auto& c : count) {
            const uint32_t k = c;
            c = sum;
            sum += k;
        }
        const int shift = low + p * kDigit;
        for (const uint64_t v : values)
            other[count[(v >> shift) & (kBuckets - 1)]++] = v;
        values.swap(other);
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
    for (uint32_t i = 0; i < n; ++i)
        order[i] = i;
    if (n < 2) return order;

    constexpr int64_t kNull = kNullKey;
    const TChainKeys keys(rows);
    auto dateKey = [&](uint32_t r) { return keys.DateKey(r); };
    auto timeKey = [&](uint32_t r) { return keys.TimeKey(r); };

    // The ranges of the keys, and whether the stored order is already the chain's order (the
    // usual case: the statement asks for DATA, HORA).
    int64_t minDate = std::numeric_limits<int64_t>::max(), maxDate = kNull;
    int64_t minTime = minDate, maxTime = kNull;
    bool sorted = true;
    int64_t lastDate = kNull, lastTime = kNull;
    for (uint32_t r = 0; r < n; ++r) {
        const int64_t d = dateKey(r), t = timeKey(r);
        if (d != kNull) minDate = std::min(minDate, d), maxDate = std::max(maxDate, d);
        if (t != kNull) minTime = std::min(minTime, t), maxTime = std::max(maxTime, t);
        sorted = sorted && (d > lastDate || (d == lastDate && t >= lastTime));
        lastDate = d;
        lastTime = t;
    }
    if (sorted) return order;

    // DATA and HORA packed into one number, NULLs first (0), and the row in the low bits: sorting
    // these numbers sorts by the two fields in turn, equal keys in their stored order.
    const uint64_t dateSpan = minDate > maxDate ? 1 : uint64_t(maxDate - minDate) + 2;
    const uint64_t timeSpan = minTime > maxTime ? 1 : uint64_t(maxTime - minTime) + 2;
    const int rowBits = bitsFor(n - 1);
    const int keyBits =
        dateSpan <= std::numeric_limits<uint64_t>::max() / timeSpan ? bitsFor(dateSpan * timeSpan - 1) : 64;
    if (keyBits + rowBits <= 64) {
        std::vector<uint64_t> keyed(n);
        for (uint32_t r = 0; r < n; ++r) {
            const int64_t d = dateKey(r), t = timeKey(r);
            const uint64_t dk = d != kNull ? uint64_t(d - minDate) + 1 : 0;
            const uint64_t tk = t != kNull ? uint64_t(t - minTime) + 1 : 0;
            keyed[r] = ((dk * timeSpan + tk) << rowBits) | r;
        }
        radixSort(keyed, rowBits, keyBits);
        const uint64_t rowMask = (uint64_t(1) << rowBits) - 1;
        for (uint32_t i = 0; i < n; ++i)
            order[i] = static_cast<uint32_t>(keyed[i] & rowMask);
        return order;
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        const int64_t dx = dateKey(x), dy = dateKey(y);
        return dx != dy ? dx < dy : timeKey(x) < timeKey(y);
    });
    return order;
}

TStockAuditSummary AuditStock(const TClientDataSet& movements) {
    const TMovementRows rows(movements);
    const TChainKeys keys(rows);
    const auto& cols = rows.Columns;
    const TColumn* q = cols[kColQuantidade].Column();
    const TColumn* b = cols[kColEstoqueAnterior].Column();
    const TColumn* a = cols[kColEstoqueAtual].Column();
    auto int32 = [](const TColumn* c) { return c && c->Storage() == TStorage::Int32; };
    const bool narrow = int32(q) && int32(b) && int32(a);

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
    // The audit over the rows in the given order; with checkOrder (the stored order) it stops
    // and gives false at the first row that is out of date and time order.
    auto audit = [&](auto rowAt, uint32_t n, bool checkOrder) {
        int64_t lastDate = kNullKey, lastTime = kNullKey;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = rowAt(i);
            if (checkOrder) {
                const int64_t d = keys.DateKey(r), t = keys.TimeKey(r);
                if (d < lastDate || (d == lastDate && t < lastTime)) return false;
                lastDate = d;
                lastTime = t;
            }
            if (narrow && !q->IsNull(r) && !b->IsNull(r) && !a->IsNull(r) && state.PreviousAfter) {
                // A movement that holds together, taken in straight from the 32-bit values.
                const int64_t qv = q->Int32(r), bv = b->Int32(r), av = a->Int32(r);
                const int64_t change = av - bv;
                if (!state.First && bv == *state.PreviousAfter && std::llabs(qv) == std::llabs(change)) {
                    ++state.Rows;
                    if (change > 0)
                        state.Entries += change;
                    else
                        state.Exits -= change;
                    state.PreviousAfter = av;
                    continue;
                }
            }
            slow(r);
        }
        return true;
    };
    // Usually the rows are stored in date and time order already (as the statement asks).
    if (!audit([](uint32_t i) { return i; }, rows.RowCount, true)) {
        summary = {};
        state = {};
        const auto order = StockChainOrder(movements);
        audit([&](uint32_t i) { return order[i]; }, rows.RowCount, false);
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
