#include "viewer/stockcard/StockAudit.h"

#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/MovementOrder.h"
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

// A movement's stock before and after it, carried along the movement order (TOrderedRow's A and
// B) so that the audit then runs through memory in sequence. A is kReadRow when the row is read
// from the dataset instead: a NULL among QUANTIDADE and the two stocks, a quantity that the
// stocks do not match, or values stored wider than 32 bits.
constexpr int32_t kReadRow = std::numeric_limits<int32_t>::min();

TMovementOrder movementOrder(const TMovementRows& rows) {
    return TMovementOrder(rows.Columns[kColData].Column(), rows.Columns[kColHora].Column(), rows.RowCount);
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

TStockMovement StockMovementAt(const TMovementRows& rows, uint32_t r, uint32_t row) {
    const auto& cols = rows.Columns;
    return TStockMovement{row,
                          cols[kColData].Days(r),
                          cols[kColHora].MsOfDay(r),
                          cols[kColQuantidade].Integer(r),
                          cols[kColEstoqueAnterior].Integer(r),
                          cols[kColEstoqueAtual].Integer(r)};
}

std::vector<uint32_t> StockChainOrder(const TClientDataSet& movements) {
    return movementOrder(TMovementRows(movements)).Rows();
}

TStockAuditSummary AuditStock(const TClientDataSet& movements) {
    const TMovementRows rows(movements);
    const TMovementOrder order = movementOrder(rows);
    const auto& cols = rows.Columns;
    const TInt32Values q(cols[kColQuantidade].Column()), b(cols[kColEstoqueAnterior].Column()),
        a(cols[kColEstoqueAtual].Column());
    const bool narrow = q && b && a;

    TStockAuditSummary summary;
    TAuditState state;
    auto keep = [&](TStockBreak brk) { summary.Breaks.push_back(brk); };
    auto slow = [&](uint32_t r) { auditStep(state, StockMovementAt(rows, r, r), keep); };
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
        int64_t lastDate = TMovementOrder::kNullKey, lastTime = TMovementOrder::kNullKey;
        for (uint32_t r = 0; r < rows.RowCount; ++r) {
            const int64_t d = order.DateKey(r), t = order.TimeKey(r);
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
        auto run = [&](const TOrderedRow* m, const TOrderedRow* end) {
            while (m != end) {
                if (!state.First && state.PreviousAfter) {
                    // Each change of 32-bit stocks is below 2^32 and a run holds fewer than 2^32
                    // of them, so the run's sums fit 64 unsigned bits.
                    int64_t previous = *state.PreviousAfter;
                    uint64_t entries = 0, exits = 0;
                    const TOrderedRow* from = m;
                    for (; m != end && m->A != kReadRow && m->A == previous; ++m) {
                        const int64_t change = int64_t(m->B) - m->A;
                        entries += change > 0 ? uint64_t(change) : 0;
                        exits += change < 0 ? uint64_t(-change) : 0;
                        previous = m->B;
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
        // Each movement carries its two stocks when they hold together with its quantity.
        auto fill = [&](uint32_t r, TOrderedRow& m) {
            if (!narrow || q.IsNull(r) || b.IsNull(r) || a.IsNull(r) ||
                std::llabs(q[r]) != std::llabs(int64_t(a[r]) - b[r]))
                m.A = kReadRow;
            else
                m.A = b[r], m.B = a[r];
        };
        order.Visit(fill, run);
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
