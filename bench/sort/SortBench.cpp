// In-memory sorting of loaded movement rows against the floor: std::stable_sort of a bare
// array of the same keys. Prints one line per column type with both times and their ratio.
// Then the direct-mode re-query: SortQuery on embedded Firebird over a database of one product
// (the demo generator's single-product database), beside the in-memory sort of the same rows and
// the load that Consultar does.
// Usage: bench_sort [rows] [--firebird-rows N] [--dir DIR] [--no-firebird]
//   rows: in-memory rows (default 1,000,000); N: rows of the database (default 1,000,000);
//   DIR: where the database is kept between runs (default <tmp>/tv-bench-sort).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "demodb/DemoDatabase.h"
#include "platform/core/DateTime.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/MessageBox.h"
#include "support/BenchComponents.h"
#include "support/BenchTiming.h"
#include "util/DataSetSort.h"
#include "viewer/query/SortQuery.h"

namespace {

using benchsupport::BestOf;
using benchsupport::Clock;
using benchsupport::MsSince;

// Movement rows with keys in no particular order: dates over two years, any time of day,
// quantities with ties and ten-character user names.
std::shared_ptr<TDataPacket> movements(uint32_t rows) {
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"DATA", ftDate});
    p->AddField({"HORA", ftTime});
    p->AddField({"QUANTIDADE", ftInteger});
    p->AddField({"USUARIO", ftString, 20});
    p->Reserve(rows);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day(0, 729), ms(0, 86'399'999), qty(-500, 500), user(0, 9999);
    for (uint32_t r = 0; r < rows; ++r) {
        p->Column(0).AppendInt32(45000 + day(rng));
        p->Column(1).AppendInt32(ms(rng));
        p->Column(2).AppendInt32(qty(rng));
        char name[16];
        std::snprintf(name, sizeof name, "USER%06d", user(rng)); // 10 characters
        p->Column(3).AppendText(name);
        p->CommitRow();
    }
    return p;
}

// std::stable_sort of a bare array of keys, timed without filling the array.
template <class Key, class Fill> double floorOf(int runs, uint32_t rows, bool descending, Fill fill) {
    std::vector<Key> keys(rows);
    double t = 1e300;
    for (int i = 0; i < runs; ++i) {
        for (uint32_t r = 0; r < rows; ++r)
            keys[r] = fill(r);
        auto t0 = Clock::now();
        if (descending)
            std::stable_sort(keys.begin(), keys.end(), std::greater<>());
        else
            std::stable_sort(keys.begin(), keys.end());
        t = std::min(t, MsSince(t0));
    }
    return t;
}

constexpr int32_t kCode = 7;

TDateTime toDateTime(const demodb::CivilDate& d) {
    return EncodeDate(static_cast<uint16_t>(d.year), static_cast<uint16_t>(d.month),
                      static_cast<uint16_t>(d.day));
}

// SortQuery in direct mode: the statement runs again with the new ORDER BY clause, against the
// in-memory sort of the same loaded rows (the web-server mode's way) and against the load itself.
int benchRequery(int64_t rows, const std::string& dir) {
    demodb::GeneratorOptions gen;
    gen.singleProduct = kCode;
    gen.movements = rows;
    const demodb::DemoGenerator range(gen);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/sort-" + std::to_string(rows) + ".fdb";
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "making %s ...\n", path.c_str());
        demodb::writeDemoDatabase(path, gen, false);
    }

    RecordingMessageBoxes boxes;
    ScopedMessageBoxes scope(boxes);
    benchsupport::TBenchComponents components(path);
    TLumoIBQuery& query = components.Query;

    // Consultar: the movement statement with its parameters.
    auto consultar = [&] {
        components.Consultar(kCode, toDateTime(range.firstDate()), toDateTime(range.lastDate()));
    };
    auto t0 = Clock::now();
    consultar();
    const double load = MsSince(t0);
    std::printf("\nDirect-mode re-query on embedded Firebird: %d rows of one product (%s)\n",
                query.RecordCount(), path.c_str());
    std::printf("Consultar's load (ORDER BY DATA, HORA): %.0f ms\n", load);
    std::printf("%-16s %12s %14s %10s %10s\n", "sort text", "re-query ms", "in-memory ms", "/in-mem",
                "/load");

    const char* const texts[] = {"3", "3 Desc", "2", "9", "1,2"};
    for (const char* text : texts) {
        t0 = Clock::now();
        SortQuery(query, text);
        const double requery = MsSince(t0);
        // The same rows, loaded by the same statement, ordered in memory.
        consultar();
        const double inMemory = BestOf(3, [&] { SortLoadedRows(query, text); });
        query.SetIndexName("");
        query.SetIndexFieldNames("");
        std::printf("%-16s %12.0f %14.1f %9.1fx %9.2fx\n", text, requery, inMemory, requery / inMemory,
                    requery / load);
        std::fprintf(stderr,
                     "RESULT|direct-mode sort \"%s\" (re-query), %d rows, vs Consultar's load|%.0f ms|%.0f "
                     "ms|%.2f|-\n",
                     text, query.RecordCount(), requery, load, requery / load);
    }
    for (const auto& b : boxes.Boxes)
        std::fprintf(stderr, "sort failed: %s\n", b.Text.c_str());
    return boxes.Boxes.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t rows = 1'000'000;
    int64_t firebirdRows = 1'000'000;
    bool firebird = true;
    std::string dir = (std::filesystem::temp_directory_path() / "tv-bench-sort").string();
    for (int i = 1; i < argc; ++i) {
        auto value = [&] {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_sort: %s wants a value\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        if (std::strcmp(argv[i], "--firebird-rows") == 0)
            firebirdRows = std::strtoll(value(), nullptr, 10);
        else if (std::strcmp(argv[i], "--dir") == 0)
            dir = value();
        else if (std::strcmp(argv[i], "--no-firebird") == 0)
            firebird = false;
        else
            rows = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    }
    auto packet = movements(rows);
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacket(packet);
    const int runs = 3;
    std::printf("%u rows, best of %d runs\n", rows, runs);
    std::printf("%-12s %12s %12s %8s\n", "column", "dataset ms", "floor ms", "ratio");

    struct Case {
        const char* label;
        const char* field;
        bool descending;
    };
    const Case cases[] = {{"date", "DATA", false},
                          {"time", "HORA", false},
                          {"integer", "QUANTIDADE", false},
                          {"text", "USUARIO", false},
                          {"time desc", "HORA", true}};
    for (const Case& c : cases) {
        int index = packet->FindField(c.field);
        const TColumn& col = packet->Column(index);
        ds.IndexDefs.Clear();
        ds.IndexDefs.Add("IDX", c.field, c.descending ? ixDescending : 0);
        double sorted = BestOf(runs, [&] {
            ds.SetIndexName("");
            ds.SetIndexName("IDX");
        });
        double floor =
            col.Storage() == TStorage::Text
                ? floorOf<std::string>(runs, rows, c.descending,
                                       [&](uint32_t r) { return std::string(col.Text(r)); })
                : floorOf<int32_t>(runs, rows, c.descending, [&](uint32_t r) { return col.Int32(r); });
        std::printf("%-12s %12.1f %12.1f %7.2fx\n", c.label, sorted, floor, sorted / floor);
        std::fprintf(stderr,
                     "RESULT|in-memory sort by %s, %u rows, vs std::stable_sort|%.1f ms|%.1f ms|%.2f|-\n",
                     c.label, rows, sorted, floor, sorted / floor);
    }

    // The two-field ordering that "1,2" asks for, against a bare array of (date, time) pairs.
    double pairFloor = floorOf<std::pair<int32_t, int32_t>>(runs, rows, false, [&](uint32_t r) {
        return std::make_pair(packet->Column(0).Int32(r), packet->Column(1).Int32(r));
    });
    double twoFields = BestOf(runs, [&] {
        ds.SetIndexFieldNames("");
        ds.SetIndexFieldNames("DATA;HORA");
    });
    std::printf("%-12s %12.1f %12.1f %7.2fx\n", "date;time", twoFields, pairFloor, twoFields / pairFloor);
    std::fprintf(stderr,
                 "RESULT|in-memory sort by date;time, %u rows, vs std::stable_sort|%.1f ms|%.1f ms|%.2f|-\n",
                 rows, twoFields, pairFloor, twoFields / pairFloor);
    if (!firebird) return 0;
    try {
        return benchRequery(firebirdRows, dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_sort: %s\n", e.what());
        return 1;
    }
}
