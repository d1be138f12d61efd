// Conferência geral on a demo database: the window's whole-table audit (its dialog shown, the
// audit on its worker thread) against `tesvarin audit --all` on the same database, with the
// worst lateness of a 10 ms timer on the window's thread during the run (how long a user's event
// waits) and the resident memory the run adds.
//
// Usage: bench_tableaudit --tesvarin PATH --makedemodb PATH [--movements N] [--dir DIR]
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/BenchTiming.h"
#include "viewer/tableaudit/TableAuditDialog.h"
#include "viewer/tableaudit/WholeTableAudit.h"

namespace {

double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

} // namespace

int main(int argc, char** argv) {
    std::string tesvarin, makedemodb, dir = "/tmp/tv-bench-tableaudit";
    long movements = 1000000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--tesvarin")
            tesvarin = argv[i + 1];
        else if (a == "--makedemodb")
            makedemodb = argv[i + 1];
        else if (a == "--movements")
            movements = std::strtol(argv[i + 1], nullptr, 10);
        else if (a == "--dir")
            dir = argv[i + 1];
    }
    if (tesvarin.empty() || makedemodb.empty()) {
        std::fprintf(
            stderr,
            "usage: bench_tableaudit --tesvarin PATH --makedemodb PATH [--movements N] [--dir DIR]\n");
        return 2;
    }
    std::filesystem::create_directories(dir);
    const std::string db = dir + "/demo-" + std::to_string(movements) + ".fdb";
    if (!std::filesystem::exists(db) && run("'" + makedemodb + "' --out '" + db + "' --movements " +
                                            std::to_string(movements) + " > /dev/null") != 0)
        return 1;

    // The command line first (it also warms the file into the page cache).
    run("'" + tesvarin + "' audit --all --jobs 1 --database '" + db + "' --quiet > /dev/null");
    const auto t0 = benchsupport::Clock::now();
    const int status =
        run("'" + tesvarin + "' audit --all --jobs 1 --database '" + db + "' --quiet > /dev/null");
    const double cli = benchsupport::MsSince(t0) / 1000.0;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double before = residentMiB();
    double peak = before, worstLate = 0, window = 0;
    size_t products = 0;
    {
        TTableAuditDialog dialog(
            std::make_unique<TWholeTableAudit>(TWholeTableAudit::TConnection{db.c_str(), "SYSDBA", "", {}}));
        dialog.show();
        QElapsedTimer tick;
        tick.start();
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            worstLate = std::max(worstLate, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 10.0);
            tick.restart();
            peak = std::max(peak, residentMiB());
            if (dialog.Audit().Finished()) app.quit();
        });
        timer.start();
        app.exec();
        dialog.Poll();
        window = dialog.Audit().Progress().Seconds;
        products = dialog.Products().size();
        if (const auto error = dialog.Audit().Error()) {
            std::fprintf(stderr, "Conferencia geral failed: %s\n", error->c_str());
            return 1;
        }
    }
    std::printf(
        "| movements | tesvarin audit --all | Conferência geral | products with breaks | worst timer "
        "lateness "
        "| resident memory added |\n|---|---|---|---|---|---|\n| %ld | %.2f s (exit %d) | %.2f s | %zu | "
        "%.1f ms | %.1f MiB |\n",
        movements, cli, status, window, products, worstLate, peak - before);
    std::fprintf(
        stderr,
        "RESULT|Conferencia geral, %ld movements, vs tesvarin audit --all|%.2f s|%.2f s|%.2f|<= 1.1x\n",
        movements, window, cli, window / cli);
    std::fprintf(stderr,
                 "RESULT|Conferencia geral, %ld movements: worst lateness of a 10 ms timer on the window's "
                 "thread, vs the "
                 "100 ms budget|%.1f ms|100 ms|%.2f|<= 1x\n",
                 movements, worstLate, worstLate / 100.0);
    std::fprintf(stderr,
                 "RESULT|Conferencia geral, %ld movements: resident memory added by the run|%.1f MiB|-|-|-\n",
                 movements, peak - before);
    return 0;
}
