// SIGTERM and SIGINT end the programs within 2 s: the command line in the middle of an xlsx export
// of 300,000 rows (while it reads them and while it writes them, sorted or not), of either pdf
// (while it paints the pages) and of the chart (while it reduces the rows), with 143 or 130 and
// nothing in the output's folder; the host with a plug-in
// window on an open database, with 143 or 130.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "support/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

using tvtest::Clock;
using tvtest::HasOpen;
using tvtest::Slurp;
using tvtest::TChild;

class Signals : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new tvtest::TempDir("tv-signals");
        database = dir->file("big.fdb");
        const std::string make = std::string(TV_MAKEDEMODB_EXE) + " --out '" + database +
                                 "' --single-product 1001 --rows 1000000 >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static inline tvtest::TempDir* dir = nullptr;
    static inline std::string database;
};

struct ExportCase {
    int Signal;
    int Exit;
    int AfterMs; // the signal's time after the start
    const char* Format = "xlsx";
    const char* Layout = "movements";
    const char* Sort = nullptr;
    bool Chart = false;
};

TEST_F(Signals, EndTheCommandLineDuringAnExportWithNothingUnderTheOutputsName) {
    const ExportCase cases[] = {
        {SIGTERM, 143, 300},  // as the first rows are read
        {SIGINT, 130, 300},   //
        {SIGTERM, 143, 1500}, // well into the workbook (it streams: rows are read and written at once)
        {SIGINT, 130, 1500},
        {SIGTERM, 143, 1500, "pdf"}, // the pages painted as the rows come
        {SIGINT, 130, 1500, "pdf", "stock-card"},
        {SIGTERM, 143, 300, "xlsx", "movements", "3"}, // the summary's audit in date order
        {SIGINT, 130, 1500, "xlsx", "movements", "USUARIO Desc"},
        {SIGTERM, 143, 1500, "png", "movements", nullptr, true},
    };
    for (const ExportCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Signal) + " after " + std::to_string(c.AfterMs) + " ms, " + c.Format +
                     " " + c.Layout + (c.Sort ? std::string(" --sort ") + c.Sort : std::string()));
        tvtest::TempDir out("tv-signals-out");
        const std::string target = out.file(std::string("movimentos.") + c.Format);
        std::vector<std::string> args = {TV_TESVARIN_EXE, "chart",  "--product", "1001",
                                         "--database",    database, "--output",  target};
        if (!c.Chart)
            args = {TV_TESVARIN_EXE, "export",     "--product", "1001",     "--format",
                    c.Format,        "--database", database,    "--output", target};
        if (std::string(c.Format) == "pdf") args.insert(args.end(), {"--layout", c.Layout});
        if (c.Sort) args.insert(args.end(), {"--sort", c.Sort});
        TChild cli(args, {"OKV_INI=/nonexistent/OKV.ini"}, dir->file("cli.log"));
        ASSERT_GT(cli.pid(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.AfterMs));
        ASSERT_TRUE(cli.Running()) << "the export ended before the signal: " << Slurp(dir->file("cli.log"));
        const auto sent = Clock::now();
        ::kill(cli.pid(), c.Signal);
        const int exit = cli.Wait(std::chrono::milliseconds(5000));
        const double took = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("signal %d after %d ms: exit %d in %.2f s\n", c.Signal, c.AfterMs, exit, took);
        EXPECT_EQ(exit, c.Exit) << Slurp(dir->file("cli.log"));
        EXPECT_LT(took, 2.0);
        EXPECT_TRUE(fs::is_empty(out.path())) << "a file was left in the output's folder";
    }
}

TEST_F(Signals, EndTheHostWithAWindowOnAnOpenDatabase) {
    for (const auto& [signal, code] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
        SCOPED_TRACE(signal);
        TChild host({TV_HOST_EXE, "--plugins", TV_PLUGIN_DIR, "--database", database, "--open", "Tesvarin"},
                    {"OKV_INI=/nonexistent/OKV.ini", "QT_QPA_PLATFORM=offscreen"}, dir->file("host.log"));
        ASSERT_GT(host.pid(), 0);
        // The window is open once the database file is.
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (host.Running() && !HasOpen(host.pid(), "/big.fdb") && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(HasOpen(host.pid(), "/big.fdb")) << Slurp(dir->file("host.log"));
        const auto sent = Clock::now();
        ::kill(host.pid(), signal);
        const int exit = host.Wait(std::chrono::milliseconds(5000));
        const double took = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("host, signal %d: exit %d in %.2f s\n", signal, exit, took);
        EXPECT_EQ(exit, code) << Slurp(dir->file("host.log"));
        EXPECT_LT(took, 2.0);
    }
}

} // namespace
