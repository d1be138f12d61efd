// Several programs on one database file: the host's window holds the file open while the command
// line exports from it, directly and through the web server, which opens the file with its own
// embedded engine. With the engine's default mode (Super, which keeps the file for one process)
// both fail with a message that says what to do, and work once the window is closed; with
// ServerMode = SuperClassic in the engine's firebird.conf, all three read the file at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "platform/fbclient/FbClient.h"
#include "support/common/TempDir.h"
#include "support/webserver/WebServerProcess.h"

namespace fs = std::filesystem;

namespace {

using tvtest::Clock;
using tvtest::HasOpen;
using tvtest::Slurp;
using tvtest::TChild;

constexpr int kRows = 2000;

class SharedFile : public ::testing::Test {
protected:
    void SetUp() override {
        database = dir.file("loja.fdb");
        const std::string make = std::string(TV_MAKEDEMODB_EXE) + " --out '" + database +
                                 "' --single-product 1001 --rows " + std::to_string(kRows) +
                                 " >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }

    // The host with the viewer's window on the database, once it has the file open.
    std::unique_ptr<TChild> OpenWindow(const std::vector<std::string>& env) {
        std::vector<std::string> all{"OKV_INI=/nonexistent/OKV.ini", "QT_QPA_PLATFORM=offscreen"};
        all.insert(all.end(), env.begin(), env.end());
        auto host =
            std::make_unique<TChild>(std::vector<std::string>{TV_HOST_EXE, "--plugins", TV_PLUGIN_DIR,
                                                              "--database", database, "--open", "Tesvarin"},
                                     all, dir.file("host.log"));
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (host->Running() && !HasOpen(host->pid(), "/loja.fdb") && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(HasOpen(host->pid(), "/loja.fdb")) << Slurp(dir.file("host.log"));
        return host;
    }

    // The web server on the database, with its own embedded engine.
    std::unique_ptr<tvtest::WebServerProcess> StartWebServer(const std::vector<std::string>& env) {
        return std::make_unique<tvtest::WebServerProcess>(
            std::vector<std::string>{"--allow", database, "--embedded-no-password-check"}, false, env,
            std::function<bool()>());
    }

    // `tesvarin export` of the product to a CSV file, directly or (with a URL) through the web
    // server; its exit code, its messages in *log.
    int Export(const std::vector<std::string>& env, const std::string& output, std::string* log,
               const std::string& webServer = {}) {
        std::string ini = "/nonexistent/OKV.ini";
        if (!webServer.empty()) {
            ini = dir.file("web.ini");
            std::ofstream(ini) << "[General]\nWebServerActive=1\nURLBase=" << webServer << "\n";
        }
        std::vector<std::string> all{"OKV_INI=" + ini, "LANG=pt_BR.UTF-8"};
        all.insert(all.end(), env.begin(), env.end());
        TChild cli(
            {TV_TESVARIN_EXE, "export", "--database", database, "--product", "1001", "--output", output}, all,
            dir.file("cli.log"));
        const int exit = cli.Wait(std::chrono::seconds(60));
        *log = Slurp(dir.file("cli.log"));
        return exit;
    }

    static void Close(TChild& host) {
        ::kill(host.pid(), SIGTERM);
        EXPECT_EQ(host.Wait(std::chrono::seconds(10)), 143);
    }

    static size_t Lines(const std::string& file) {
        std::ifstream in(file);
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

    tvtest::TempDir dir{"tv-shared-file"};
    std::string database;
};

TEST_F(SharedFile, AnEngineThatKeepsTheFileGetsTheOthersAMessageThatSaysWhatToDo) {
    auto host = OpenWindow({});
    auto web = StartWebServer({});
    const std::string output = dir.file("movimentos.csv");
    for (const std::string& through : {std::string(), web->url()}) {
        SCOPED_TRACE(through.empty() ? "direct" : "through the web server");
        std::string log;
        EXPECT_EQ(Export({}, output, &log, through), 4) << log;
        EXPECT_NE(log.find("A base de dados " + database + " est\u00e1 aberta por outro programa"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("(localhost:" + database + ")"), std::string::npos) << log;
        EXPECT_NE(log.find("ServerMode = SuperClassic"), std::string::npos) << log;
        // The library's own text follows.
        EXPECT_NE(log.find("Database already opened with engine instance, incompatible with current"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(fs::exists(output));
    }

    Close(*host);
    for (const std::string& through : {std::string(), web->url()}) {
        SCOPED_TRACE(through.empty() ? "direct, the window closed"
                                     : "through the web server, the window closed");
        std::string log;
        EXPECT_EQ(Export({}, output, &log, through), 0) << log;
        EXPECT_EQ(Lines(output), kRows + 1);
    }
}

TEST_F(SharedFile, ServerModeSuperClassicLetsTheWindowTheCommandLineAndTheWebServerReadItAtOnce) {
    // The engine's configuration as a machine would have it, with the one line changed: a root of
    // its own (FIREBIRD) whose firebird.conf includes the machine's. The character sets' module
    // must lie in that root itself; a link to the machine's is not taken.
    const fs::path machine = fbclient::Master()->getConfigManager()->getRootDirectory();
    const fs::path root = dir.path() / "firebird";
    fs::create_directories(root / "intl");
    fs::create_directories(dir.path() / "lock");
    fs::copy_file(machine / "intl" / "libfbintl.so", root / "intl" / "libfbintl.so");
    std::ofstream(root / "firebird.conf")
        << "include " << (machine / "firebird.conf").string() << "\nServerMode = SuperClassic\n";
    const std::vector<std::string> env{"FIREBIRD=" + root.string(), "FIREBIRD_LOCK=" + dir.file("lock")};

    auto host = OpenWindow(env);
    auto web = StartWebServer(env);
    const std::string ways[] = {std::string(), web->url(), std::string()};
    for (size_t i = 0; i < std::size(ways); ++i) {
        SCOPED_TRACE(ways[i].empty() ? "direct" : "through the web server");
        const std::string output = dir.file("export" + std::to_string(i) + ".csv");
        std::string log;
        EXPECT_EQ(Export(env, output, &log, ways[i]), 0) << log;
        EXPECT_EQ(Lines(output), kRows + 1);
    }
    EXPECT_TRUE(host->Running());
    EXPECT_TRUE(HasOpen(host->pid(), "/loja.fdb"));
    Close(*host);
}

// The lock folder that the embedded engines share belongs to the group firebird (mode 0770): a
// user outside the group is told to join it. As root the command line runs as nobody.
TEST_F(SharedFile, AUserWhomTheLockFolderRefusesIsToldToJoinItsGroup) {
    const fs::path lock = dir.path() / "lock";
    fs::create_directories(lock);
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        fs::permissions(lock, fs::perms::owner_all | fs::perms::group_all);
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(database, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                     fs::perms::others_exec));
        std::vector<std::string> help = prefix;
        help.insert(help.end(), {TV_TESVARIN_EXE, "--help"});
        TChild probe(help, {}, dir.file("probe.log"));
        if (probe.Wait(std::chrono::seconds(20)) != 0)
            GTEST_SKIP() << "nobody cannot run the build's programs here: " << Slurp(dir.file("probe.log"));
    } else {
        fs::permissions(lock, fs::perms::none);
    }
    std::vector<std::string> args = prefix;
    args.insert(args.end(), {TV_TESVARIN_EXE, "export", "--database", database, "--product", "1001"});
    TChild cli(args, {"OKV_INI=/nonexistent/OKV.ini", "LANG=pt_BR.UTF-8", "FIREBIRD_LOCK=" + lock.string()},
               dir.file("cli.log"));
    EXPECT_EQ(cli.Wait(std::chrono::seconds(60)), 4);
    const std::string log = Slurp(dir.file("cli.log"));
    EXPECT_NE(log.find("n\u00e3o pode usar a pasta de travas do Firebird"), std::string::npos) << log;
    EXPECT_NE(log.find("Inclua o usu\u00e1rio no grupo (adduser "), std::string::npos) << log;
    if (::geteuid() == 0) {
        EXPECT_NE(log.find("(adduser nobody firebird)"), std::string::npos) << log;
    }
    // The library's text after it.
    EXPECT_NE(log.find("operating system directive access failed"), std::string::npos) << log;
    fs::permissions(lock, fs::perms::owner_all);
}

} // namespace
