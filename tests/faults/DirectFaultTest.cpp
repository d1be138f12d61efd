// Direct mode when the database server goes away between two Consultar clicks, and the memory
// of many Execute cycles.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"
#include "support/firebird/TempDatabase.h"

namespace {

const char* const kMovementStatement =
    "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL,         OPERACAO, ENDERECO, PROCESSO, "
    "USUARIO FROM MOV_PRODUTOS   WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2) ORDER BY "
    "DATA, HORA                                              ";

std::vector<demodb::Movement> movements(int count) {
    std::vector<demodb::Movement> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({i + 1,
                        15,
                        {2024, 1 + i % 12, 1 + i % 28},
                        {i % 24, i % 60, 0},
                        i,
                        0,
                        i,
                        "CMP",
                        "ana",
                        "10.0.0.1",
                        "processo " + std::to_string(i)});
    return rows;
}

// The database, the movement query and its transaction as the window wires them, and the steps of
// a Consultar click that load the movement list.
struct Window {
    TLumoIBDatabase database{"AIBOKV"};
    TLumoIBTransaction transaction{"Tra_Consulta"};
    TLumoIBQuery query{"Qry_Consulta"};

    Window(const std::string& name, const std::string& user, const std::string& password) {
        database.UseRegProps = false; // direct mode whatever the machine's settings file says
        database.DatabaseName = name;
        database.Params.Add("user_name=" + user);
        if (!password.empty()) database.Params.Add("password=" + password);
        transaction.SetDefaultDatabase(&database);
        query.Database = &database;
        query.Transaction = &transaction;
    }
    // The error of the click, or nullopt when the list loaded.
    std::optional<std::string> Consultar() {
        try {
            transaction.SetActive(false);
            transaction.SetActive(true);
            query.Close();
            query.SQL().Clear();
            query.SQL().SetText(kMovementStatement);
            query.ParamByName("xCodigo").SetAsInteger(15);
            query.ParamByName("xData1").SetAsDateTime(EncodeDate(2024, 1, 1));
            query.ParamByName("xData2").SetAsDateTime(EncodeDate(2024, 12, 31));
            query.Execute();
            query.First();
            query.Last();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::nullopt;
    }
};

std::map<std::string, std::string> readEnv(const std::string& file) {
    std::map<std::string, std::string> env;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    return env;
}

// A Firebird server of this test's own (the shared fixture's server is left alone), made by
// scripts/lib/firebird-server, which it can stop and start again on the same port.
class OwnFirebirdServer {
public:
    OwnFirebirdServer() {
        const char* build = std::getenv("TV_BUILD_DIR");
        FDir =
            std::string(build && *build ? build : "/tmp") + "/faults-fbserver-" + std::to_string(::getpid());
        run("start");
        auto env = readEnv(FDir + "/server.env");
        FHost = env["FB_TEST_HOST"];
        FUser = env["FB_TEST_USER"];
        FPassword = env["FB_TEST_PASSWORD"];
        FPid = std::atoi(env["FB_TEST_PID"].c_str());
        FPort = std::atoi(env["FB_TEST_PORT"].c_str());
    }
    ~OwnFirebirdServer() {
        if (FPid > 0 && FOwnChild) Stop();
        run("stop"); // the script's own server, when it still runs, and the run files
    }
    const std::string& user() const { return FUser; }
    const std::string& password() const { return FPassword; }
    std::string databaseName(const std::string& path) const { return FHost + ":" + path; }

    // Stops the server by its PID and waits until it has gone.
    void Stop() {
        ::kill(FPid, SIGTERM);
        for (int i = 0; i < 100 && alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (alive()) ::kill(FPid, SIGKILL);
        if (FOwnChild) ::waitpid(FPid, nullptr, 0);
        for (int i = 0; i < 50 && alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        FPid = -1;
    }
    // Starts the server again with the same root and port; true when it listens.
    bool Restart() {
        FPid = ::fork();
        if (FPid == 0) {
            ::setsid();
            ::setenv("FIREBIRD", FDir.c_str(), 1);
            ::setenv("FIREBIRD_LOCK", (FDir + "/run").c_str(), 1);
            ::setenv("FIREBIRD_TMP", (FDir + "/run").c_str(), 1);
            execl("/usr/sbin/firebird", "/usr/sbin/firebird", nullptr);
            ::_exit(127);
        }
        FOwnChild = true;
        for (int i = 0; i < 100; ++i) {
            if (listens()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    void run(const char* what) {
        const std::string cmd =
            std::string(TV_FIREBIRD_SERVER_SCRIPT) + " " + what + " '" + FDir + "' >/dev/null";
        if (std::system(cmd.c_str()) != 0 && std::string(what) == "start")
            throw std::runtime_error("could not start a Firebird server in " + FDir);
    }
    bool alive() const {
        std::ifstream status("/proc/" + std::to_string(FPid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("State:", 0) == 0) return line.find('Z') == std::string::npos;
        return false;
    }
    bool listens() const {
        std::ostringstream cmd;
        cmd << "python3 -c 'import socket,sys; s=socket.socket(); s.settimeout(0.5); "
               "sys.exit(s.connect_ex((\"127.0.0.1\","
            << FPort << ")))' 2>/dev/null";
        return std::system(cmd.str().c_str()) == 0;
    }

    std::string FDir, FHost, FUser, FPassword;
    pid_t FPid = -1;
    int FPort = 0;
    bool FOwnChild = false;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

// Consultar works, the database server stops, Consultar fails with the client library's message
// and the window stays as it was, the server starts again, and the next Consultar succeeds.
TEST(DirectFaults, FirebirdServerStoppedBetweenTwoClicks) {
    tvtest::TempDatabase db({{15, "PARAFUSO", "CINZA", "PECA", 15}}, movements(50));
    OwnFirebirdServer server;
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes boxGuard(boxes);
    Window window(server.databaseName(db.path()), server.user(), server.password());

    ASSERT_EQ(window.Consultar(), std::nullopt);
    EXPECT_EQ(window.query.RecordCount(), 50);

    server.Stop();
    const auto error = window.Consultar();
    ASSERT_TRUE(error.has_value()) << "a click with the server stopped succeeded";
    EXPECT_FALSE(error->empty());
    std::printf("Consultar with the server stopped: %s\n", error->c_str());
    // Clicked again while it is still down: the same kind of failure, no crash.
    EXPECT_TRUE(window.Consultar().has_value());

    ASSERT_TRUE(server.Restart());
    EXPECT_EQ(window.Consultar(), std::nullopt) << "the first click after the restart";
    EXPECT_EQ(window.query.RecordCount(), 50);
    EXPECT_EQ(window.Consultar(), std::nullopt);
    EXPECT_TRUE(boxes.Boxes.empty());
}

// Ten thousand Execute cycles in direct mode on an embedded database: resident memory stays
// where it was after the warm-up, give or take the allocator's slack.
TEST(DirectFaults, TenThousandExecuteCyclesKeepMemoryFlat) {
    tvtest::TempDatabase db({{15, "PARAFUSO", "CINZA", "PECA", 15}}, movements(20));
    Window window(db.path(), "SYSDBA", "");
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(window.Consultar(), std::nullopt);
    const long before = residentKiB();
    for (int i = 0; i < 10000; ++i) {
        const auto error = window.Consultar();
        ASSERT_EQ(error, std::nullopt) << "cycle " << i;
        ASSERT_EQ(window.query.RecordCount(), 20);
    }
    const long after = residentKiB();
    std::printf("resident memory: %ld KiB after the warm-up, %ld KiB after 10000 cycles\n", before, after);
    ASSERT_GT(before, 0);
    // A leak of 200 bytes a cycle would show as 2 MB.
    EXPECT_LT(after - before, 2048) << "KiB grown over 10000 Execute cycles";
}
