// In-memory sorting of loaded movement rows against the floor: std::stable_sort of a bare
// array of the same keys. Prints one line per column type with both times and their ratio.
// Usage: bench_sort [rows] (default 1,000,000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/dataset/ClientDataSet.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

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

template <class F> double best(int runs, F f) {
    double t = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        t = std::min(t, msSince(t0));
    }
    return t;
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
        t = std::min(t, msSince(t0));
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    uint32_t rows = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 1'000'000;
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
        double sorted = best(runs, [&] {
            ds.SetIndexName("");
            ds.SetIndexName("IDX");
        });
        double floor =
            col.Storage() == TStorage::Text
                ? floorOf<std::string>(runs, rows, c.descending,
                                       [&](uint32_t r) { return std::string(col.Text(r)); })
                : floorOf<int32_t>(runs, rows, c.descending, [&](uint32_t r) { return col.Int32(r); });
        std::printf("%-12s %12.1f %12.1f %7.2fx\n", c.label, sorted, floor, sorted / floor);
    }

    // The two-field ordering that "1,2" asks for, against a bare array of (date, time) pairs.
    double pairFloor = floorOf<std::pair<int32_t, int32_t>>(runs, rows, false, [&](uint32_t r) {
        return std::make_pair(packet->Column(0).Int32(r), packet->Column(1).Int32(r));
    });
    double twoFields = best(runs, [&] {
        ds.SetIndexFieldNames("");
        ds.SetIndexFieldNames("DATA;HORA");
    });
    std::printf("%-12s %12.1f %12.1f %7.2fx\n", "date;time", twoFields, pairFloor, twoFields / pairFloor);
    return 0;
}
