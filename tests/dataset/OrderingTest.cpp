#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowOrder.h"

namespace {

// SEQ numbers the rows in load order; the other columns are sort keys with ties and nulls.
std::shared_ptr<TDataPacket> keyedRows() {
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"SEQ", ftInteger});
    p->AddField({"GRUPO", ftInteger});
    p->AddField({"NOME", ftString, 20});
    p->AddField({"VALOR", ftFloat});
    const struct {
        std::optional<int> group;
        const char* name; // null: NULL
        double value;
    } rows[] = {{2, "b", 1.5}, {1, "B", -3},      {std::nullopt, "a", 0},
                {2, "A", -3},  {1, nullptr, 1.5}, {1, "b", 7}};
    int seq = 0;
    for (const auto& r : rows) {
        p->Column(0).AppendInt32(seq++);
        // Either branch appends one entry, so the columns stay equally long and CommitRow accepts
        // the row.
        r.group ? p->Column(1).AppendInt32(*r.group) : p->Column(1).AppendNull();
        r.name ? p->Column(2).AppendText(r.name) : p->Column(2).AppendNull();
        p->Column(3).AppendFloat64(r.value);
        p->CommitRow();
    }
    return p;
}

// Walks the cursor over the whole dataset and puts it back on the first row. The result names rows
// by load position: {2, 4, ...} means the third loaded row comes first.
std::vector<int> sequence(TClientDataSet& ds) {
    std::vector<int> seq;
    for (ds.First(); !ds.Eof(); ds.Next())
        seq.push_back(ds.FieldByName("SEQ").AsInteger());
    ds.First();
    return seq;
}

// Only EDatabaseError is caught; an exception of another type leaves the function and fails the
// test by itself.
void expectError(const std::function<void()>& f, const AnsiString& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

} // namespace

// Index names are unique regardless of case, and positions count from 0. A refused duplicate
// leaves the list as it was, still with two entries.
TEST(IndexDefs, NamesIgnoreCaseAndMustBeUnique) {
    TClientDataSet ds("Qry_Consulta");
    ds.IndexDefs.Add("IDX_NOME", "NOME", ixDescending);
    ds.IndexDefs.Add("IDX_GRUPO", "GRUPO;NOME");
    EXPECT_EQ(ds.IndexDefs.Count(), 2);
    EXPECT_EQ(ds.IndexDefs.IndexOf("idx_grupo"), 1);
    ASSERT_NE(ds.IndexDefs.Find("Idx_Nome"), nullptr);
    EXPECT_EQ(ds.IndexDefs.Find("Idx_Nome")->Options, ixDescending);
    EXPECT_EQ(ds.IndexDefs.Find("IDX_OUTRO"), nullptr);
    expectError([&] { ds.IndexDefs.Add("idx_nome", "X"); },
                "Qry_Consulta: Nome de \xEDndice duplicado 'idx_nome'");
    EXPECT_EQ(ds.IndexDefs.Count(), 2);
    ds.IndexDefs.Clear();
    EXPECT_EQ(ds.IndexDefs.Count(), 0);
}

// For GRUPO;NOME the row with the null group (2) comes first, then group 1 as null, "B", "b" (4,
// 1, 5), then group 2 as "A", "b" (3, 0). A descending order puts nulls last but still keeps ties
// in load order: under IDX_VALOR_D the two rows with 1.5 stay 0, 4. In a field list, spaces around
// names, letter case and one trailing semicolon do not matter.
TEST(Ordering, IndexesAndFieldOrderingsPutTheRowsInOrder) {
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacket(keyedRows());
    ds.IndexDefs.Add("IDX_GRUPO_NOME", "GRUPO;NOME");
    ds.IndexDefs.Add("IDX_GRUPO_NOME_D", "GRUPO;NOME", ixDescending);
    ds.IndexDefs.Add("IDX_NOME_CI", "NOME", ixCaseInsensitive);
    ds.IndexDefs.Add("IDX_VALOR_D", "VALOR", ixDescending);
    const struct {
        const char* indexName;
        const char* fieldNames;
        std::vector<int> order;
    } cases[] = {
        {"", "", {0, 1, 2, 3, 4, 5}},
        // Nulls first; text byte by byte, capitals first; ties in load order.
        {"idx_grupo_nome", "", {2, 4, 1, 5, 3, 0}},
        {"IDX_GRUPO_NOME_D", "", {0, 3, 5, 1, 4, 2}},
        {"IDX_NOME_CI", "", {4, 2, 3, 0, 1, 5}},
        {"IDX_VALOR_D", "", {5, 0, 4, 2, 1, 3}},
        {"", "NOME", {4, 3, 1, 2, 0, 5}},
        {"", " valor ; seq ", {1, 3, 2, 0, 4, 5}},
        {"", "GRUPO;VALOR;", {2, 1, 4, 5, 3, 0}},
    };
    for (const auto& c : cases) {
        // Moves the cursor away first, so RecNo 1 afterwards shows that selecting an ordering goes
        // to the first row.
        ds.Last();
        if (*c.indexName) ds.SetIndexName(c.indexName);
        // When both names are empty this passes an empty list, which removes the ordering of the
        // case before.
        if (*c.fieldNames || !*c.indexName) ds.SetIndexFieldNames(c.fieldNames);
        EXPECT_EQ(ds.RecNo(), 1) << c.indexName << c.fieldNames;
        EXPECT_EQ(sequence(ds), c.order) << c.indexName << c.fieldNames;
        // Only one selection is in force.
        EXPECT_TRUE(ds.IndexName().empty() || ds.IndexFieldNames().empty());
    }
}

TEST(Ordering, UnknownNamesFailAndLeaveNoOrdering) {
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacket(keyedRows());
    // Adding a definition does not check its fields; the missing NADA is reported only when the
    // index is selected.
    ds.IndexDefs.Add("IDX_X", "NOME;NADA");
    const std::vector<int> loadOrder{0, 1, 2, 3, 4, 5};
    const struct {
        const char* indexName;
        const char* fieldNames;
        const char* message;
    } cases[] = {
        {nullptr, "NADA", "Qry_Consulta: Field 'NADA' not found"},
        {nullptr, "NOME;;SEQ", "Qry_Consulta: Field '' not found"},
        {"IDX_X", nullptr, "Qry_Consulta: Field 'NADA' not found"},
        {"IDX_Y", nullptr, "Qry_Consulta: Index 'IDX_Y' not found"},
    };
    for (const auto& c : cases) {
        // Puts a working ordering in force first, so that each case shows the failed selection
        // removing it. An empty name between two semicolons counts as a field called '' and fails,
        // unlike a trailing semicolon.
        ds.SetIndexFieldNames("NOME");
        expectError([&] { c.indexName ? ds.SetIndexName(c.indexName) : ds.SetIndexFieldNames(c.fieldNames); },
                    c.message);
        EXPECT_EQ(ds.IndexName(), "");
        EXPECT_EQ(ds.IndexFieldNames(), "");
        EXPECT_EQ(sequence(ds), loadOrder) << c.message;
    }
}

TEST(Ordering, SelectionStaysWithTheDatasetAcrossPackets) {
    TClientDataSet ds("Qry_Consulta");
    int reorders = 0;
    ds.Subscribe([&](TDataEvent e) { reorders += e == TDataEvent::Reordered; });
    // Selected while closed and without rows: applied when the rows open.
    ds.IndexDefs.Add("IDX_VALOR_D", "VALOR", ixDescending);
    ds.SetIndexName("IDX_VALOR_D");
    ds.LoadPacket(keyedRows());
    EXPECT_EQ(sequence(ds), (std::vector<int>{5, 0, 4, 2, 1, 3}));
    ds.SetIndexFieldNames("SEQ");
    // Selecting an index while closed and then opening the rows sends no Reordered; the one event
    // comes from changing the ordering of open rows.
    EXPECT_EQ(reorders, 1);

    ds.SetIndexName("IDX_VALOR_D");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.IndexName(), "IDX_VALOR_D");
    EXPECT_EQ(sequence(ds).front(), 5);
    ds.LoadPacket(keyedRows());
    EXPECT_EQ(sequence(ds).front(), 5);

    // Clearing the definitions drops the index selected from them.
    ds.IndexDefs.Clear();
    EXPECT_EQ(ds.IndexName(), "");
    EXPECT_EQ(sequence(ds).front(), 0);

    // A packet without the ordering's field drops the ordering instead of failing to open.
    ds.SetIndexFieldNames("NOME");
    auto other = std::make_shared<TDataPacket>();
    other->AddField({"SEQ", ftInteger});
    // Descending values, so a leftover ascending order on SEQ would show up as 8, 9.
    for (int v : {9, 8}) {
        other->Column(0).AppendInt32(v);
        other->CommitRow();
    }
    ds.LoadPacket(other);
    EXPECT_EQ(ds.IndexFieldNames(), "");
    EXPECT_EQ(sequence(ds), (std::vector<int>{9, 8}));
}

// The permutation against a plain comparison sort, over many random columns of every storage:
// negative numbers, ties, nulls, long shared prefixes and zero bytes in texts.
TEST(RowOrder, MatchesAStableComparisonSortForEveryStorage) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 rng(20240131);
    const uint32_t n = 3000;
    for (int round = 0; round < 24; ++round) {
        TDataPacket p;
        p.AddField({"I", ftInteger});
        p.AddField({"L", ftLargeint});
        p.AddField({"F", ftFloat});
        p.AddField({"T", ftString, 40});
        // Every third round draws from -5 to 5, only 11 values for 3000 rows, which forces many
        // ties. Other rounds use powers of two, from 4 in round 20 up to 2^21 in round 19.
        int domain = round % 3 == 0 ? 5 : 1 << (round % 20 + 2);
        std::uniform_int_distribution<int> pick(-domain, domain);
        const std::string stems[] = {"", "ABCDEFGH", "ABCDEFGHIJKLMNOP", std::string("AB\0", 3)};
        for (uint32_t r = 0; r < n; ++r) {
            // One draw decides for the whole row, so a null appears in all four columns together.
            bool null = pick(rng) % 7 == 0;
            int v = pick(rng);
            // The product is formed in uint32_t, where wrapping is defined; a signed product could
            // overflow. The multiplier is odd, so different v give different keys and equal v stay
            // ties, while the keys spread over negative and positive numbers.
            null ? p.Column(0).AppendNull()
                 : p.Column(0).AppendInt32(static_cast<int32_t>(static_cast<uint32_t>(v) * 2654435761u));
            // The largest v, 2^21, gives about 8.39e18, just inside the int64_t limit of about
            // 9.22e18. A wider domain would overflow here.
            null ? p.Column(1).AppendNull() : p.Column(1).AppendInt64(int64_t{v} * 4'000'000'000'000ll);
            null ? p.Column(2).AppendNull() : p.Column(2).AppendFloat64(v / 7.0);
            // The cast keeps the index from 0 to 3 for negative v, as -1 becomes 3; a plain v % 4
            // could be negative. The remainder by 13 keeps its sign, so texts may end in "-1".
            std::string t = stems[static_cast<unsigned>(v) % 4] + std::to_string(v % 13);
            // Makes texts that differ only by a final zero byte: 52 gives "0" and 0 gives "0" plus
            // the zero byte. The shorter must sort first, so a comparison that stops at zero bytes
            // would fail.
            if (v % 5 == 0) t.push_back('\0');
            if (v % 3 == 0) t = LowerCaseAscii(t);
            null ? p.Column(3).AppendNull() : p.Column(3).AppendText(t);
            p.CommitRow();
        }
        for (int c = 0; c < 4; ++c) {
            for (int flags = 0; flags < 4; ++flags) {
                // Bit 0 of flags is the direction, bit 1 the letter case, so each column runs
                // through all four combinations.
                bool desc = flags & 1, ci = flags & 2;
                // Picks the column that breaks ties and sorts it in the opposite direction. When
                // round % 4 is 3 it is the first column again.
                int second = (c + 1 + round) % 4;
                std::vector<TOrderKey> keys{{&p.Column(c), desc, ci}, {&p.Column(second), !desc, false}};
                std::vector<uint32_t> expected(n);
                for (uint32_t i = 0; i < n; ++i)
                    expected[i] = i;
                auto cmp = [&](const TOrderKey& k, uint32_t a, uint32_t b) {
                    const TColumn& col = *k.Column;
                    if (col.IsNull(a) || col.IsNull(b)) {
                        // A null counts as 0 and a value as 1, so nulls come before values, two
                        // nulls are equal, and descending order turns this round.
                        int x = col.IsNull(a) ? 0 : 1, y = col.IsNull(b) ? 0 : 1;
                        return k.Descending ? y - x : x - y;
                    }
                    int r = 0;
                    switch (col.Storage()) {
                    case TStorage::Int32:
                        // Comparing twice gives -1, 0 or 1 without subtracting, which could
                        // overflow for keys far apart.
                        r = (col.Int32(a) > col.Int32(b)) - (col.Int32(a) < col.Int32(b));
                        break;
                    case TStorage::Int64:
                        r = (col.Int64(a) > col.Int64(b)) - (col.Int64(a) < col.Int64(b));
                        break;
                    case TStorage::Float64:
                        r = (col.Float64(a) > col.Float64(b)) - (col.Float64(a) < col.Float64(b));
                        break;
                    case TStorage::Text: {
                        std::string x(col.Text(a)), y(col.Text(b));
                        if (k.CaseInsensitive) {
                            x = AnsiUpperCase(x);
                            y = AnsiUpperCase(y);
                        }
                        // compare covers the full length, zero bytes included, and orders by
                        // unsigned byte value. Its result is cut down to the sign, so negating it
                        // for descending order is well defined.
                        r = x.compare(y);
                        r = (r > 0) - (r < 0);
                        break;
                    }
                    }
                    return k.Descending ? -r : r;
                };
                // Stability is part of what is checked: rows equal under both keys must stay in
                // index order. Returning false for equal rows is also what the sort requires of
                // its comparison.
                std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                    for (const auto& k : keys)
                        if (int r = cmp(k, a, b)) return r < 0;
                    return false;
                });
                ASSERT_EQ(BuildRowOrder(n, keys), expected)
                    << "round " << round << " column " << c << " flags " << flags;
            }
        }
    }
}

// Two ascending keys of 32-bit values take the movement order's packed sort: it must give what a
// stable comparison sort gives, NULLs first, whether the keys pack into buckets of days, span
// more than 65536 days, or cannot pack at all, on one thread and on several.
TEST(RowOrder, DateAndTimeKeysMatchAStableComparisonSort) {
    struct Case {
        const char* Name;
        uint32_t Rows;
        int64_t DateLo, DateHi, TimeLo, TimeHi;
    };
    const Case cases[] = {
        {"few days, many ties", 3000, 45000, 45003, 0, 3},
        {"a day span over 65536", 3000, -700000, 2900000, 0, 86399999},
        {"the whole 32-bit range", 3000, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
        {"many rows, threaded", 70000, 40000, 46000, 0, 86399999},
    };
    std::mt19937 rng(20270104);
    for (const Case& c : cases) {
        TDataPacket p;
        p.AddField({"DATA", ftDate});
        p.AddField({"HORA", ftTime});
        std::uniform_int_distribution<int64_t> date(c.DateLo, c.DateHi), time(c.TimeLo, c.TimeHi);
        std::uniform_int_distribution<int> nulls(0, 19);
        for (uint32_t r = 0; r < c.Rows; ++r) {
            nulls(rng) == 0 ? p.Column(0).AppendNull()
                            : p.Column(0).AppendInt32(static_cast<int32_t>(date(rng)));
            nulls(rng) == 0 ? p.Column(1).AppendNull()
                            : p.Column(1).AppendInt32(static_cast<int32_t>(time(rng)));
            p.CommitRow();
        }
        auto key = [&](int col, uint32_t r) -> std::optional<int32_t> {
            if (p.Column(col).IsNull(r)) return std::nullopt;
            return p.Column(col).Int32(r);
        };
        std::vector<uint32_t> expected(c.Rows);
        for (uint32_t i = 0; i < c.Rows; ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            return std::make_pair(key(0, a), key(1, a)) < std::make_pair(key(0, b), key(1, b));
        });
        EXPECT_EQ(BuildRowOrder(c.Rows, {{&p.Column(0)}, {&p.Column(1)}}), expected) << c.Name;
    }
}
