// Direct mode when the database server goes away between two Consultar clicks, and the memory
// of many Execute cycles.
#include <gtest/gtest.h>
#include <ibase.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/firebird/IBCursor.h"
#include "platform/ui/MessageBox.h"
#include "support/common/Loopback.h"
#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"
#include "viewer/query/MovementStatements.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine of a few hundred megabytes, which would
// read as growth here; without it, resident memory tells a leak as it does in a normal build.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}
#endif

namespace {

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

// The way to the fixture's Firebird server, through a loopback relay that can go down and come
// back on the same port: down, every open connection is reset and new ones are refused, as when
// the server stops; up again, connections reach the server as after a restart. The shared
// server itself is left running for the other tests.
class FirebirdLink {
public:
    explicit FirebirdLink(int serverPort) : FServerPort(serverPort) {
        Up();
        FThread = std::thread([this] { pump(); });
    }
    ~FirebirdLink() {
        FStopping = true;
        FThread.join();
        Down();
    }
    int port() const { return FPort; }

    void Down() {
        std::lock_guard<std::mutex> guard(FLock);
        if (FListen >= 0) ::close(FListen);
        FListen = -1;
        for (auto [client, server] : FPairs) {
            reset(client);
            reset(server);
        }
        FPairs.clear();
    }
    void Up() {
        std::lock_guard<std::mutex> guard(FLock);
        FListen = tvtest::ListenOnLoopback(FPort, 8, FPort);
        if (FListen < 0) throw std::runtime_error("the relay could not listen");
    }

private:
    // Closes with a reset, as a connection to a process that is gone ends.
    static void reset(int fd) {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
    }
    void pump() {
        char buf[65536];
        while (!FStopping) {
            std::vector<pollfd> fds;
            {
                std::lock_guard<std::mutex> guard(FLock);
                if (FListen >= 0) fds.push_back({FListen, POLLIN, 0});
                for (auto [client, server] : FPairs) {
                    fds.push_back({client, POLLIN, 0});
                    fds.push_back({server, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            std::lock_guard<std::mutex> guard(FLock);
            for (const pollfd& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (p.fd == FListen) {
                    const int client = ::accept(FListen, nullptr, nullptr);
                    if (client < 0) continue;
                    const int server = tvtest::ConnectLoopback(FServerPort);
                    if (server < 0) {
                        ::close(client);
                        continue;
                    }
                    FPairs.emplace_back(client, server);
                    continue;
                }
                for (auto it = FPairs.begin(); it != FPairs.end(); ++it) {
                    if (p.fd != it->first && p.fd != it->second) continue;
                    const int to = p.fd == it->first ? it->second : it->first;
                    const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                    if (n <= 0 || ::send(to, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                        ::close(it->first);
                        ::close(it->second);
                        FPairs.erase(it);
                    }
                    break;
                }
            }
        }
    }

    int FServerPort;
    int FPort = 0;
    int FListen = -1;
    std::mutex FLock;
    std::vector<std::pair<int, int>> FPairs; // client, server
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

// Consultar works, the database server goes away, Consultar fails with the client library's
// message and the window stays usable, the server comes back, and the next Consultar succeeds.
TEST(DirectFaults, FirebirdServerGoneBetweenTwoClicks) {
    TV_REQUIRE_FIREBIRD_SERVER();
    const auto& fb = tvtest::TestServer::instance();
    tvtest::TempDatabase db({{15, "PARAFUSO", "CINZA", "PECA", 15}}, movements(50));
    FirebirdLink link(fb.port());
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes boxGuard(boxes);
    Window window("localhost/" + std::to_string(link.port()) + ":" + db.path(), fb.user(), fb.password());

    ASSERT_EQ(window.Consultar(), std::nullopt);
    EXPECT_EQ(window.query.RecordCount(), 50);

    link.Down();
    const auto error = window.Consultar();
    ASSERT_TRUE(error.has_value()) << "a click with the server gone succeeded";
    EXPECT_FALSE(error->empty());
    std::printf("Consultar with the server gone: %s\n", error->c_str());
    // Clicked again while it is still away: the connection is refused, no crash.
    const auto refused = window.Consultar();
    ASSERT_TRUE(refused.has_value());
    std::printf("Consultar again: %s\n", refused->c_str());

    link.Up();
    EXPECT_EQ(window.Consultar(), std::nullopt) << "the first click after the server came back";
    EXPECT_EQ(window.query.RecordCount(), 50);
    EXPECT_EQ(window.Consultar(), std::nullopt);
    EXPECT_TRUE(boxes.Boxes.empty());
}

// The connection breaks while a cursor reads a long list: the next fetch fails with the client
// library's message, and ending the cursor, its statement and the transaction on the broken
// connection leaves the process running (closing such a cursor aborted inside the client library).
TEST(DirectFaults, ConnectionBrokenWhileACursorReads) {
    TV_REQUIRE_FIREBIRD_SERVER();
    const auto& fb = tvtest::TestServer::instance();
    tvtest::TempDatabase db({{15, "PARAFUSO", "CINZA", "PECA", 15}}, movements(20000));
    FirebirdLink link(fb.port());
    Window window("localhost/" + std::to_string(link.port()) + ":" + db.path(), fb.user(), fb.password());
    window.database.SetConnected(true);
    window.transaction.StartTransaction();
    static constexpr unsigned kTypes[] = {SQL_LONG};
    static constexpr unsigned kLengths[] = {4};
    std::optional<std::string> error;
    size_t read = 0;
    {
        TIBCursor cursor(window.database, window.transaction,
                         "SELECT a.ID FROM MOV_PRODUTOS a CROSS JOIN MOV_PRODUTOS b", kTypes, kLengths, 1);
        ASSERT_NE(cursor.Next(), nullptr);
        link.Down();
        try {
            while (cursor.Next() && ++read < 400'000'000) {
            }
        } catch (const Exception& e) {
            error = e.Message();
        }
    }
    ASSERT_TRUE(error.has_value()) << "the cursor read on after its connection broke (" << read << " rows)";
    std::printf("fetch on a broken connection: %s\n", error->c_str());
    EXPECT_FALSE(window.database.Connected());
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
