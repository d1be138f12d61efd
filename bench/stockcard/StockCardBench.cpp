// The stock card over 1,000,000 movement rows: the stock-chain audit beside a bare loop over the
// same three columns (their values and NULL flags summed), with the rows in date order as the
// movement statement returns them and in the order of another column (a direct-mode sort, so
// the audit sorts them itself). Its budget is 50 ms.
// Then the exports of the same rows: XLSX (streamed, deflated on a thread of its own) and CSV, their times
// and the peak memory each adds to the process beyond the rows it holds.
// Usage: bench_stockcard [rows] [--dir DIR] [--audit-only]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "platform/dataset/ClientDataSet.h"
#include "support/BenchTiming.h"
#include "support/common/MovementFields.h"
#include "viewer/stockcard/CsvExport.h"
#include "viewer/stockcard/StockAudit.h"
#include "viewer/stockcard/XlsxExport.h"

namespace {

using benchsupport::BestOf;
using benchsupport::Clock;
using benchsupport::MsSince;

// A product's movements over two years, a few a day, with a break now and then; in date order,
// or physically in the order of QUANTIDADE.
std::shared_ptr<TDataPacket> movements(uint32_t rows, bool dateOrder) {
    struct M {
        int32_t date, ms, qty, before, after;
    };
    std::vector<M> ms(rows);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> day(0, 729), when(0, 86'399'999), qty(-50, 60), odd(0, 9999);
    for (M& m : ms)
        m = {45000 + day(rng), when(rng), 0, 0, 0};
    std::sort(ms.begin(), ms.end(),
              [](const M& a, const M& b) { return a.date != b.date ? a.date < b.date : a.ms < b.ms; });
    int32_t stock = 1000;
    for (M& m : ms) {
        m.qty = qty(rng);
        m.before = stock;
        if (odd(rng) == 0) m.before += 1; // a chain break in ten thousand
        stock = m.before + m.qty;
        m.after = stock;
    }
    if (!dateOrder)
        std::stable_sort(ms.begin(), ms.end(), [](const M& a, const M& b) { return a.qty < b.qty; });
    auto p = std::make_shared<TDataPacket>();
    tvtest::AddMovementFields(*p);
    p->Reserve(rows);
    for (const M& m : ms) {
        p->Column(0).AppendInt32(m.date);
        p->Column(1).AppendInt32(m.ms);
        p->Column(2).AppendInt32(m.qty);
        p->Column(3).AppendInt32(m.before);
        p->Column(4).AppendInt32(m.after);
        p->Column(5).AppendText(m.qty < 0 ? "SAI" : "ENT");
        p->Column(6).AppendText("192.168.0.10");
        p->Column(7).AppendText("Pedido de venda 123456");
        p->Column(8).AppendText("CAIXA01");
        p->CommitRow();
    }
    return p;
}

// The floor: one pass over the three columns the audit reads, values and NULL flags.
int64_t bareLoop(const TDataPacket& p) {
    const TColumn &q = p.Column(2), &b = p.Column(3), &a = p.Column(4);
    int64_t sum = 0;
    for (uint32_t r = 0, n = p.RowCount(); r < n; ++r)
        sum += (q.IsNull(r) | b.IsNull(r) | a.IsNull(r)) + q.Int32(r) + b.Int32(r) - a.Int32(r);
    return sum;
}

void benchAudit(uint32_t rows) {
    std::printf("Stock-chain audit, %u rows, best of 5 runs\n", rows);
    std::printf("%-28s %10s %10s %8s %8s\n", "rows stored", "audit ms", "floor ms", "ratio", "breaks");
    for (const bool dateOrder : {true, false}) {
        TClientDataSet ds("Qry_Consulta");
        ds.LoadPacket(movements(rows, dateOrder));
        volatile int64_t sink = 0;
        const double floor = BestOf(5, [&] { sink = sink + bareLoop(*ds.Packet()); });
        size_t breaks = 0;
        const double audit = BestOf(5, [&] { breaks = AuditStock(ds).Breaks.size(); });
        const double ordering = BestOf(5, [&] { sink = sink + StockChainOrder(ds).size(); });
        const char* label = dateOrder ? "in date order" : "in QUANTIDADE order";
        std::printf("%-28s %10.2f %10.2f %7.1fx %8zu  (ordering %.2f ms)\n", label, audit, floor,
                    audit / floor, breaks, ordering);
        std::fprintf(stderr,
                     "RESULT|audit %u rows %s, vs a bare loop over the columns|%.1f ms|%.1f ms|%.2f|-\n",
                     rows, label, audit, floor, audit / floor);
        std::fprintf(stderr, "RESULT|audit %u rows %s, vs the 50 ms budget|%.1f ms|50 ms|%.2f|<= 1x\n", rows,
                     label, audit, audit / 50.0);
    }
}

// A figure of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Runs f and gives its time and the peak resident memory it added, in MiB.
template <class F> std::pair<double, double> timeAndPeak(F f) {
    { std::ofstream("/proc/self/clear_refs") << "5"; } // the peak starts again from here
    const long before = statusKiB("VmRSS");
    const auto t0 = Clock::now();
    f();
    const double ms = MsSince(t0);
    return {ms, (statusKiB("VmHWM") - before) / 1024.0};
}

void benchExports(uint32_t rows, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    TClientDataSet ds("Qry_Consulta");
    ds.LoadPacket(movements(rows, true));
    const double packetMiB = ds.Packet()->MemoryBytes() / 1048576.0;
    const auto xlsxPath = dir / "movimentos.xlsx", csvPath = dir / "movimentos.csv";
    TXlsxOptions xo;
    const auto [xlsxMs, xlsxMiB] = timeAndPeak([&] { ExportMovementsXlsx(ds, xo, xlsxPath.string()); });
    const auto [csvMs, csvMiB] =
        timeAndPeak([&] { ExportMovementsCsv(ds, TCsvOptions::Window(), csvPath.string()); });
    const double xlsxFileMiB = std::filesystem::file_size(xlsxPath) / 1048576.0;
    std::printf("\nExports of %u rows (the rows hold %.0f MiB)\n", rows, packetMiB);
    std::printf("%-8s %10s %16s %12s\n", "format", "time ms", "peak added MiB", "file MiB");
    std::printf("%-8s %10.0f %16.1f %12.1f\n", "xlsx", xlsxMs, xlsxMiB, xlsxFileMiB);
    std::printf("%-8s %10.0f %16.1f %12.1f\n", "csv", csvMs, csvMiB,
                std::filesystem::file_size(csvPath) / 1048576.0);
    std::fprintf(stderr,
                 "RESULT|xlsx export %u rows (constant memory), vs the csv export|%.0f ms|%.0f ms|%.2f|-\n",
                 rows, xlsxMs, csvMs, xlsxMs / csvMs);
    std::fprintf(
        stderr,
        "RESULT|xlsx export %u rows: peak memory added, vs the rows' own memory|%.1f MiB|%.0f MiB|%.2f|-\n",
        rows, xlsxMiB, packetMiB, xlsxMiB / packetMiB);
    std::filesystem::remove(xlsxPath);
    std::filesystem::remove(csvPath);
}

} // namespace

int main(int argc, char** argv) {
    uint32_t rows = 1'000'000;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tv-bench-stockcard";
    bool exports = true;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--audit-only")
            exports = false;
        else if (std::string(argv[i]) == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else
            rows = static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10));
    }
    benchAudit(rows);
    if (exports) benchExports(rows, dir);
    return 0;
}
