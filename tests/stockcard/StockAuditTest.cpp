#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "platform/dataset/ClientDataSet.h"
#include "stockcard/MovementFixture.h"
#include "viewer/stockcard/StockAudit.h"

using namespace stockcard_test;

namespace {

using K = TStockBreakKind;
constexpr auto N = std::nullopt;

// A product's movements in date and time order, each with the breaks the audit must find on it.
struct TCase {
    TRow Row;
    std::vector<TStockBreak> Breaks; // Row, Date and Time are filled in from the case
};

std::vector<TCase> Cases() {
    auto at = [](int d, int h, int m = 0) { return std::pair{Day(2024, 1, d), Ms(h, m)}; };
    auto row = [](std::pair<int32_t, int32_t> when, std::optional<int32_t> q, std::optional<int32_t> before,
                  std::optional<int32_t> after) {
        return TRow{when.first, when.second, q, before, after, "ENT"};
    };
    auto brk = [](K kind, std::optional<int64_t> expected, std::optional<int64_t> found,
                  const char* field = "") { return TStockBreak{0, kind, expected, found, N, N, field}; };
    return {
        {row(at(1, 8), 10, 0, 10), {}},                         // opening 0, entry 10
        {row(at(1, 9), -3, 10, 7), {}},                         // signed quantity, exit 3
        {row(at(1, 9, 30), 5, 7, 2), {}},                       // the operation gives the direction: exit 5
        {row(at(2, 10), 4, 3, 7), {brk(K::Chain, 2, 3)}},       // stock before is not the last stock after
        {row(at(3, 11), 6, 7, 10), {brk(K::Arithmetic, 6, 3)}}, // moved 6, stock changed by 3
        {row(at(4, 12), N, 10, 12), {brk(K::Null, N, N, "QUANTIDADE")}}, // entry 2 still counts
        {row(at(5, 8), 1, N, 13), {brk(K::Null, N, N, "ESTOQUE_ANTERIOR")}},
        {row(at(6, 8), 2, 12, N), {brk(K::Chain, 13, 12), brk(K::Null, N, N, "ESTOQUE_ATUAL")}},
        {row(at(7, 8), -1, 5, 4), {}}, // no stock after to chain to: no chain break
        {row(at(8, 8), 0, 4, 4), {}},  // a zero movement
        {row(at(9, 8), -2, 4, 7), {brk(K::Arithmetic, 2, 3)}},
    };
}

// Physical rows in the chain's order (as the movement statement loads them), and in another
// order: the list as it came after a sort by another column in direct mode.
constexpr int kInOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int kShuffled[] = {4, 9, 0, 7, 2, 10, 5, 1, 8, 3, 6};

struct TFixture {
    std::vector<TCase> Chain = Cases();
    TClientDataSet Movements{"Qry_Consulta"};
    std::vector<uint32_t> PhysicalOf; // chain position -> physical row

    TFixture(TTypes types, bool shuffled) {
        const int* physical = shuffled ? kShuffled : kInOrder;
        std::vector<TRow> rows;
        PhysicalOf.resize(Chain.size());
        for (size_t i = 0; i < Chain.size(); ++i) {
            rows.push_back(Chain[static_cast<size_t>(physical[i])].Row);
            PhysicalOf[static_cast<size_t>(physical[i])] = static_cast<uint32_t>(i);
        }
        Movements.LoadPacket(MovementPacket(rows, types));
        Movements.SetIndexFieldNames("ESTOQUE_ATUAL"); // the grid's current sort plays no part
    }

    std::vector<TStockBreak> ExpectedBreaks() const {
        std::vector<TStockBreak> all;
        for (size_t i = 0; i < Chain.size(); ++i)
            for (TStockBreak b : Chain[i].Breaks) {
                b.Row = PhysicalOf[i];
                b.Date = Chain[i].Row.Date;
                b.Time = Chain[i].Row.Time;
                all.push_back(b);
            }
        return all;
    }
};

void ExpectTotals(const TStockAuditSummary& s) {
    EXPECT_EQ(s.Rows, 11u);
    EXPECT_EQ(s.Opening, 0);
    EXPECT_EQ(s.Closing, 7);
    EXPECT_EQ(s.Entries, 10 + 4 + 3 + 2 + 3); // changes of rows 1, 4, 5, 6, 11
    EXPECT_EQ(s.Exits, 3 + 5 + 1);
}

class StockAuditTest : public ::testing::TestWithParam<std::tuple<TTypes, bool>> {
protected:
    TFixture Make() const { return TFixture(std::get<0>(GetParam()), std::get<1>(GetParam())); }
};

TEST_P(StockAuditTest, FindsEveryBreakInDateOrderWithItsTotals) {
    TFixture f = Make();
    EXPECT_EQ(StockChainOrder(f.Movements), f.PhysicalOf);
    const TStockAuditSummary s = AuditStock(f.Movements);
    ExpectTotals(s);
    EXPECT_EQ(s.Breaks, f.ExpectedBreaks());
}

TEST_P(StockAuditTest, StreamGivesTheSameAsTheDataset) {
    TFixture f = Make();
    std::vector<TStockBreak> sunk;
    TStockAuditor sinking([&](const TStockBreak& b) { sunk.push_back(b); });
    TStockAuditor keeping;
    for (size_t i = 0; i < f.Chain.size(); ++i) {
        const TRow& r = f.Chain[i].Row;
        const TStockMovement m{f.PhysicalOf[i], r.Date, r.Time, r.Quantidade, r.Anterior, r.Atual};
        sinking.Add(m);
        keeping.Add(m);
    }
    EXPECT_EQ(sinking.BreakCount(), f.ExpectedBreaks().size());
    const TStockAuditSummary streamed = sinking.Finish();
    ExpectTotals(streamed);
    EXPECT_TRUE(streamed.Breaks.empty());
    EXPECT_EQ(sunk, f.ExpectedBreaks());
    EXPECT_EQ(keeping.Finish().Breaks, f.ExpectedBreaks());
    EXPECT_EQ(sinking.Finish().Rows, 0u); // starts afresh
}

INSTANTIATE_TEST_SUITE_P(Rows, StockAuditTest,
                         ::testing::Combine(::testing::Values(TTypes::Statement, TTypes::Wide),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == TTypes::Statement ? "Statement"
                                                                                             : "Wide") +
                                    (std::get<1>(info.param) ? "Shuffled" : "InOrder");
                         });

// Stocks at the ends of INTEGER, stored out of the chain's order (the list sorted by another
// column): each change reaches 2^32 - 1 and the sums pass INT32 and UINT32 alike, read from 32-bit
// and from 64-bit columns.
TEST(StockAudit, ChangesAndSumsOfIntegerExtremesAreExact) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    const std::vector<TRow> chain = {
        {Day(2024, 1, 1), Ms(8, 0), kMax, 0, kMax},
        {Day(2024, 1, 2), Ms(8, 0), kMin, kMax, -1},
        {Day(2024, 1, 3), Ms(8, 0), kMax, -1, kMax - 1},
        {Day(9999, 12, 31), Ms(23, 59), 1, kMin, kMax}, // a chain and an arithmetic break
    };
    for (const TTypes types : {TTypes::Statement, TTypes::Wide}) {
        TClientDataSet ds("Qry_Consulta");
        ds.LoadPacket(MovementPacket({chain.rbegin(), chain.rend()}, types));
        const TStockAuditSummary s = AuditStock(ds);
        EXPECT_EQ(s.Rows, 4u);
        EXPECT_EQ(s.Opening, 0);
        EXPECT_EQ(s.Closing, kMax);
        EXPECT_TRUE(s.Entries == TStockAmount(8589934589)) << StockAmountText(s.Entries);
        EXPECT_TRUE(s.Exits == TStockAmount(2147483648)) << StockAmountText(s.Exits);
        const std::vector<TStockBreak> breaks = {
            {0, K::Chain, kMax - 1, kMin, Day(9999, 12, 31), Ms(23, 59), ""},
            {0, K::Arithmetic, 1, 4294967295, Day(9999, 12, 31), Ms(23, 59), ""},
        };
        EXPECT_EQ(s.Breaks, breaks);
    }
}

TEST(StockAudit, EmptyAndMissingRows) {
    TClientDataSet none("Qry_Consulta");
    EXPECT_TRUE(StockChainOrder(none).empty());
    const auto s0 = AuditStock(none);
    EXPECT_EQ(s0.Rows, 0u);
    EXPECT_FALSE(s0.Opening || s0.Closing);

    TClientDataSet empty("Qry_Consulta");
    empty.LoadPacket(MovementPacket({}));
    const auto s = AuditStock(empty);
    EXPECT_EQ(s.Rows, 0u);
    EXPECT_FALSE(s.Opening || s.Closing);
    EXPECT_EQ(s.Entries + s.Exits, 0);
    EXPECT_TRUE(s.Breaks.empty());
}

TEST(StockAudit, ChainOrderIsStableWithNullsFirst) {
    const int32_t d1 = Day(2024, 3, 1), d2 = Day(2024, 3, 2);
    // Physical rows 0..5; equal date and time keep their stored order (rows 1 and 3).
    const std::vector<TRow> rows = {{d2, Ms(8, 0)}, {d1, Ms(9, 0)}, {N, Ms(7, 0)},
                                    {d1, Ms(9, 0)}, {d1, N},        {d1, Ms(8, 0)}};
    for (TTypes types : {TTypes::Statement, TTypes::Wide}) {
        TClientDataSet ds("Qry_Consulta");
        ds.LoadPacket(MovementPacket(rows, types));
        EXPECT_EQ(StockChainOrder(ds), (std::vector<uint32_t>{2, 4, 5, 1, 3, 0}));
    }
}

// Many rows, so that the ordering sorts in buckets and passes of its own (and, past 65,536 rows,
// on several threads): spread over the days, crowded into few keys (ties), or crowded into one
// hour with a few far away; stored shuffled or in reverse. The order and the audit are those of a plain
// stable sort by DATA, HORA (NULLs first) and the stream auditor over it.
TEST(StockAudit, ManyRowsInAnyOrderGiveTheStableSortsResults) {
    struct TLayout {
        const char* Name;
        int Rows;
        std::function<TRow(std::mt19937&)> Draw;
        bool Wide = true; // also read as another packet's wider types
    };
    auto pick = [](std::mt19937& rng, int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto maybe = [&](std::mt19937& rng, int32_t v, int nullsIn) -> std::optional<int32_t> {
        if (pick(rng, nullsIn) == 0) return std::nullopt;
        return v;
    };
    const int32_t d0 = Day(2020, 1, 1);
    const std::vector<TLayout> layouts = {
        {"spread", 20000,
         [&](std::mt19937& rng) {
             return TRow{maybe(rng, d0 + pick(rng, 400), 50), maybe(rng, pick(rng, 86400) * 1000, 50)};
         }},
        {"spread, enough rows to be sorted on several threads", 70000,
         [&](std::mt19937& rng) {
             return TRow{maybe(rng, d0 + pick(rng, 1000), 50), maybe(rng, pick(rng, 86400) * 1000, 50)};
         }},
        {"ties", 5000,
         [&](std::mt19937& rng) {
             return TRow{maybe(rng, d0 + pick(rng, 3), 5), maybe(rng, Ms(8 + pick(rng, 4), 0), 5)};
         }},
        {"crowded", 20000,
         [&](std::mt19937& rng) {
             if (pick(rng, 20) == 0) return TRow{d0 + pick(rng, 3650), pick(rng, 86400) * 1000};
             return TRow{d0 + 100, Ms(10, 0) + pick(rng, 3600) * 1000};
         }},
        {"times out of range", 3000, // too far apart for a bucket's keys to fit 32 bits
         [&](std::mt19937& rng) {
             const int32_t low = std::numeric_limits<int32_t>::min(),
                           high = std::numeric_limits<int32_t>::max();
             return TRow{d0 + pick(rng, 3),
                         maybe(rng, pick(rng, 3) == 0 ? low + pick(rng, 3) : high - pick(rng, 3), 20)};
         },
         false},
    };
    auto less = [](const TRow& x, const TRow& y) {
        return x.Date != y.Date ? x.Date < y.Date : x.Time < y.Time; // nullopt below every value
    };
    for (const TLayout& layout : layouts)
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(layout.Name) + (reversed ? " reversed" : " shuffled"));
            std::mt19937 rng(7);
            std::vector<TRow> rows;
            for (int i = 0; i < layout.Rows; ++i)
                rows.push_back(layout.Draw(rng));
            if (reversed)
                std::stable_sort(rows.begin(), rows.end(),
                                 [&](const TRow& x, const TRow& y) { return less(y, x); });
            std::vector<uint32_t> expected(rows.size());
            for (uint32_t i = 0; i < expected.size(); ++i)
                expected[i] = i;
            std::stable_sort(expected.begin(), expected.end(),
                             [&](uint32_t x, uint32_t y) { return less(rows[x], rows[y]); });
            // A chain that holds together in that order, with a break or a NULL now and then.
            int32_t stock = 100;
            for (const uint32_t r : expected) {
                const int32_t q = pick(rng, 21) - 10;
                rows[r].Quantidade = q;
                rows[r].Anterior = pick(rng, 500) == 0 ? stock + 1 : stock;
                rows[r].Atual = stock = *rows[r].Anterior + (pick(rng, 500) == 0 ? q + 1 : q);
                if (pick(rng, 500) == 0) rows[r].Quantidade.reset();
            }
            TStockAuditor reference;
            for (const uint32_t r : expected)
                reference.Add(
                    {r, rows[r].Date, rows[r].Time, rows[r].Quantidade, rows[r].Anterior, rows[r].Atual});
            const TStockAuditSummary want = reference.Finish();
            for (TTypes types : {TTypes::Statement, TTypes::Wide}) {
                if (types == TTypes::Wide && !layout.Wide) continue;
                TClientDataSet ds("Qry_Consulta");
                ds.LoadPacket(MovementPacket(rows, types));
                EXPECT_EQ(StockChainOrder(ds), expected);
                const TStockAuditSummary got = AuditStock(ds);
                EXPECT_EQ(got.Rows, want.Rows);
                EXPECT_EQ(got.Opening, want.Opening);
                EXPECT_EQ(got.Closing, want.Closing);
                EXPECT_EQ(got.Entries, want.Entries);
                EXPECT_EQ(got.Exits, want.Exits);
                EXPECT_EQ(got.Breaks, want.Breaks);
            }
        }
}

} // namespace
