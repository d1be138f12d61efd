// The movement order: rows by a date column, then a time column, NULLs first, rows with equal
// keys in the order they were stored. A stable sort by one packed key, bucketed by day and
// sorted in cache (on a few threads for large lists); the audit, the chart, the stock card and
// the grid's in-memory sort by DATA, HORA all take their order from here.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/dataset/DataPacket.h"

// A column of 32-bit values read straight from its arrays; empty for a column stored otherwise.
struct TInt32Values {
    explicit TInt32Values(const TColumn* c) {
        if (c && c->Storage() == TStorage::Int32) Nulls = c->NullWords(), Values = c->Int32Values();
    }
    explicit operator bool() const { return Values != nullptr; }
    bool IsNull(uint32_t r) const { return (Nulls[r >> 6] >> (r & 63)) & 1u; }
    int32_t operator[](uint32_t r) const { return Values[r]; }
    const uint64_t* Nulls = nullptr;
    const int32_t* Values = nullptr;
};

// A row on its way into the movement order: its key (within its bucket), its physical row and
// two values of the caller's that travel with it, so that a visit runs through memory in
// sequence.
struct TOrderedRow {
    uint32_t Key;
    uint32_t Row;
    int32_t A, B;
};

class TMovementOrder {
public:
    // NULL, below every key.
    static constexpr int64_t kNullKey = std::numeric_limits<int64_t>::min();

    // The order of rows [0, rowCount) by date, then time. A date column gives days (stored as
    // 32-bit values, or the date part of a date-time), a time column milliseconds of the day
    // (likewise); a missing column, or one stored otherwise, reads as NULL throughout.
    TMovementOrder(const TColumn* date, const TColumn* time, uint32_t rowCount);

    uint32_t RowCount() const { return FRows; }
    int64_t DateKey(uint32_t r) const {
        if (FNarrow) return FD.IsNull(r) ? kNullKey : FD[r];
        return wideKey(FDate, r, true);
    }
    int64_t TimeKey(uint32_t r) const {
        if (FNarrow) return FT.IsNull(r) ? kNullKey : FT[r];
        return wideKey(FTime, r, false);
    }
    // Whether the rows are stored in the order already (the usual case: the statement asks for it).
    bool Stored() const;
    // The physical rows in the order.
    std::vector<uint32_t> Rows() const;
    // Visits the rows in the order, a run at a time: fill(row, record) sets the record's A and B,
    // visit(first, end) takes each run. Runs come in order, each while it is in cache.
    template <class Fill, class Visitor> void Visit(Fill&& fill, Visitor&& visit) const;

private:
    struct TBucket {
        uint32_t End; // the bucket's rows end here (the next one's begin) once scattered
        uint64_t Base;
        int Bits;
    };
    struct TBuckets {
        std::vector<TBucket> List;
        std::vector<uint32_t> Of; // the bucket of each unit of days
        int UnitShift = 0;
        uint32_t Largest = 0;
    };
    // How DATA and HORA pack into one key: DATA above HORA, each as its distance from its
    // smallest value plus one, NULL as 0 (below every value).
    struct TPlan {
        bool Packs = false; // the key fits 64 bits
        int64_t MinDate = 0, MinTime = 0;
        uint64_t DateSpan = 1, TimeSpan = 1; // the packed DATA below DateSpan, HORA below TimeSpan
        uint64_t DayKey(int64_t d) const { return d != kNullKey ? uint64_t(d - MinDate) + 1 : 0; }
        uint64_t Key(int64_t d, int64_t t) const {
            const uint64_t tk = t != kNullKey ? uint64_t(t - MinTime) + 1 : 0;
            return DayKey(d) * TimeSpan + tk;
        }
        // Whether the packed key fits the buckets; else the two fields are compared in turn.
        bool Bucketed() const;
    };
    static int64_t wideKey(const TColumn* c, uint32_t r, bool date);
    TPlan plan() const;
    TBuckets planBuckets(const TPlan& plan) const;
    void sortByFields(TOrderedRow* rows, uint32_t n) const;
    void sortBucketsThreaded(TOrderedRow* rows, const TBuckets& buckets, unsigned threads) const;
    // Sorts a[0, n) stably by the low `bits` bits of Key; scratch holds n records. Gives where
    // the sorted records are: a, or scratch.
    static TOrderedRow* sortBucket(TOrderedRow* a, TOrderedRow* scratch, size_t n, int bits);
    unsigned threads() const;

    const TColumn* FDate;
    const TColumn* FTime;
    uint32_t FRows;
    TInt32Values FD, FT;
    bool FNarrow;
};

template <class Fill, class Visitor> void TMovementOrder::Visit(Fill&& fill, Visitor&& visit) const {
    const uint32_t n = FRows;
    const auto out = std::make_unique_for_overwrite<TOrderedRow[]>(n);
    auto record = [&](uint32_t r, uint32_t k) {
        TOrderedRow x{k, r, 0, 0};
        fill(r, x);
        return x;
    };
    const TPlan plan = this->plan();
    if (!plan.Bucketed()) {
        for (uint32_t r = 0; r < n; ++r)
            out[r] = record(r, 0);
        sortByFields(out.get(), n);
        visit(const_cast<const TOrderedRow*>(out.get()), const_cast<const TOrderedRow*>(out.get() + n));
        return;
    }
    TBuckets buckets = planBuckets(plan);
    for (uint32_t r = 0; r < n; ++r) {
        const int64_t d = DateKey(r);
        TBucket& bucket = buckets.List[buckets.Of[plan.DayKey(d) >> buckets.UnitShift]];
        out[bucket.End++] = record(r, static_cast<uint32_t>(plan.Key(d, TimeKey(r)) - bucket.Base));
    }
    if (const unsigned t = threads(); t > 1) {
        sortBucketsThreaded(out.get(), buckets, t);
        visit(const_cast<const TOrderedRow*>(out.get()), const_cast<const TOrderedRow*>(out.get() + n));
        return;
    }
    const auto scratch = std::make_unique_for_overwrite<TOrderedRow[]>(buckets.Largest);
    uint32_t from = 0;
    for (const TBucket& bucket : buckets.List) {
        const TOrderedRow* sorted =
            sortBucket(out.get() + from, scratch.get(), bucket.End - from, bucket.Bits);
        visit(sorted, sorted + (bucket.End - from));
        from = bucket.End;
    }
}
