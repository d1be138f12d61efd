// Conferência geral on a demo database: the window's whole-table audit (its dialog shown, the
// audit on its worker thread) against `tesvarin audit --all` on the same database, with the
// worst lateness of a 10 ms timer on the window's thread during the run (how long a user's event
// waits) and the resident memory the run adds. With --webserver, the same once more through
// tv-webserver on loopback, against tesvarin audit --all through it.
//
// Usage: bench_tableaudit --tesvarin PATH --makedemodb PATH [--movements N] [--dir DIR]
//                         [--webserver PATH]
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/LumoIBDatabase.h"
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

struct TWindowRun {
    double Seconds = 0, WorstLate = 0, Memory = 0;
    size_t Products = 0;
    uint64_t Rows = 0;
    bool Failed = false;
};

// The dialog over a run, with a 10 ms timer on this thread that measures its own lateness.
TWindowRun runWindow(QApplication& app, TWholeTableAudit::TConnection connection) {
    TWindowRun out;
    const double before = residentMiB();
    double peak = before;
    {
        TTableAuditDialog dialog(std::make_unique<TWholeTableAudit>(std::move(connection)));
        dialog.show();
        QElapsedTimer tick;
        tick.start();
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            out.WorstLate = std::max(out.WorstLate, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 10.0);
            tick.restart();
            peak = std::max(peak, residentMiB());
            if (dialog.Audit().Finished()) app.quit();
        });
        timer.start();
        app.exec();
        dialog.Poll();
        out.Seconds = dialog.Audit().Progress().Seconds;
        out.Products = dialog.Products().size();
        out.Rows = dialog.Audit().Progress().Rows;
        if (const auto error = dialog.Audit().Error()) {
            std::fprintf(stderr, "Conferencia geral failed: %s\n", error->c_str());
            out.Failed = true;
        }
    }
    out.Memory = peak - before;
    return out;
}

// tv-webserver on a free loopback port serving the database; its pid and port, or pid 0.
std::pair<pid_t, std::string> startWebServer(const std::string& program, const std::string& db,
                                             const std::string& dir) {
    const std::string portFile = dir + "/webserver.port";
    std::filesystem::remove(portFile);
    std::vector<std::string> args{program,       "--port", "0",
                                  "--port-file", portFile, "--quiet",
                                  "--allow",     db,       "--embedded-no-password-check"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return {0, ""};
    for (int i = 0; i < 600; ++i) {
        std::ifstream in(portFile);
        std::string port;
        if (in >> port && !port.empty()) return {pid, port};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return {0, ""};
}

int main(int argc, char** argv) {
    std::string tesvarin, makedemodb, webserver, dir = "/tmp/tv-bench-tableaudit";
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
        else if (a == "--webserver")
            webserver = argv[i + 1];
    }
    if (tesvarin.empty() || makedemodb.empty()) {
        std::fprintf(stderr,
                     "usage: bench_tableaudit --tesvarin PATH --makedemodb PATH [--movements N] [--dir DIR] "
                     "[--webserver PATH]\n");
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
    const TWindowRun direct = runWindow(app, TWholeTableAudit::TConnection{db.c_str(), "SYSDBA", "", {}});
    if (direct.Failed || direct.Rows != static_cast<uint64_t>(movements)) return 1;
    const double window = direct.Seconds, worstLate = direct.WorstLate;
    const size_t products = direct.Products;
    const double before = 0, peak = direct.Memory;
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
    if (webserver.empty()) return 0;

    const std::string absolute = std::filesystem::absolute(db).string();
    const auto [pid, port] = startWebServer(webserver, absolute, dir);
    if (pid == 0) {
        std::fprintf(stderr, "tv-webserver did not start\n");
        return 1;
    }
    const std::string ini = dir + "/web.ini";
    std::ofstream(ini) << "[General]\r\nWebServerActive=1\r\nWebServerShowWait=0\r\nURLBase=http://127.0.0.1:"
                       << port << "\r\n";
    setenv("OKV_INI", ini.c_str(), 1);
    const auto t1 = benchsupport::Clock::now();
    const int webStatus =
        run("'" + tesvarin + "' audit --all --database '" + absolute + "' --quiet > /dev/null");
    const double webCli = benchsupport::MsSince(t1) / 1000.0;
    TLumoIBDatabase settings;
    settings.LoadRegProps();
    const TWindowRun web = runWindow(
        app, TWholeTableAudit::TConnection{absolute.c_str(), "SYSDBA", "", settings.LumoMultiTierProps()});
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (web.Failed || web.Rows != static_cast<uint64_t>(movements)) {
        std::fprintf(stderr, "Conferencia geral through tv-webserver audited %llu movements\n",
                     static_cast<unsigned long long>(web.Rows));
        return 1;
    }
    std::printf(
        "\nThrough tv-webserver on loopback:\n\n| movements | tesvarin audit --all | Conferência geral | "
        "products with breaks | worst timer lateness | resident memory added |\n|---|---|---|---|---|---|\n"
        "| %ld | %.2f s (exit %d) | %.2f s | %zu | %.1f ms | %.1f MiB |\n",
        movements, webCli, webStatus, web.Seconds, web.Products, web.WorstLate, web.Memory);
    std::fprintf(
        stderr,
        "RESULT|Conferencia geral through tv-webserver, %ld movements, vs tesvarin audit --all through "
        "it|%.2f s|%.2f s|%.2f|<= 1.1x\n",
        movements, web.Seconds, webCli, web.Seconds / webCli);
    std::fprintf(
        stderr,
        "RESULT|Conferencia geral through tv-webserver, %ld movements: worst lateness of a 10 ms timer "
        "on the window's thread, vs the 100 ms budget|%.1f ms|100 ms|%.2f|<= 1x\n",
        movements, web.WorstLate, web.WorstLate / 100.0);
    return 0;
}
