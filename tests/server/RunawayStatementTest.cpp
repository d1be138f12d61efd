// Statements that would run for ever or reply without end, against tv-webserver on loopback:
// each is cancelled through the database's cancel operation when its time or reply limit passes,
// when its client goes away, or when the server is told to stop, and the server serves on.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "RawHttp.h"
#include "RunningStatements.h"
#include "ServedProgram.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

using namespace std::chrono_literals;
using tvtest::ServedProgram;
using Clock = std::chrono::steady_clock;

// Minutes of work for the engine that return one row at the end.
const char* const kEndlessCount =
    "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D";
// Rows without end, at once.
const char* const kEndlessRows = "SELECT A.RDB$FIELD_NAME, B.RDB$FIELD_NAME, C.RDB$FIELD_NAME "
                                 "FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Eight clients on the server, each posting the endless count and waiting; their sockets.
std::vector<int> postEightEndlessCounts(int port, const std::string& request) {
    std::vector<int> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(tvtest::ConnectLoopback(port));
        tvtest::SendAll(clients.back(), request);
    }
    return clients;
}

// In a child: a mount namespace of its own (a user namespace too when not root), where a
// file system of 512 KiB fills the folder. System calls only: it runs after fork.
bool smallDiskAt(const char* folder) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        auto put = [](const char* file, const char* text) {
            FILE* f = std::fopen(file, "w");
            const bool ok = f && std::fputs(text, f) >= 0;
            return (f ? std::fclose(f) == 0 : false) && ok;
        };
        char map[64];
        std::snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(uid));
        if (!put("/proc/self/uid_map", map)) return false;
        put("/proc/self/setgroups", "deny");
        std::snprintf(map, sizeof map, "0 %u 1\n", static_cast<unsigned>(gid));
        if (!put("/proc/self/gid_map", map)) return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") == 0;
}

// Whether this machine lets a process do that.
bool smallDiskPossible(const char* folder) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(smallDiskAt(folder) ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

// The database drops a cancel that comes while the connection is between two calls, so the
// watchdog raises it again for as long as the statement runs, and no more once it has ended.
TEST(RunningStatements, ACancelIsRaisedAgainUntilTheStatementEnds) {
    TRunningStatements statements(std::chrono::milliseconds(0), 0);
    const auto statement = statements.Begin(-1);
    std::atomic<int> raised{0};
    statement->SetCancel([&] { ++raised; });
    statement->Cancel(TCancelReason::ClientGone);
    EXPECT_EQ(raised, 1);
    const auto cancelled = Clock::now();
    while (raised < 3 && secondsSince(cancelled) < 30)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(raised, 3);
    statements.End(statement);
    const int atTheEnd = raised;
    std::this_thread::sleep_for(600ms);
    EXPECT_LE(raised, atTheEnd + 1); // at most the one already under way
    statement->ClearCancel();
}

TEST_F(ServedProgram, ARunawayStatementIsCancelledAtItsTimeLimit) {
    start({"--statement-timeout", "1"});
    for (bool compressed : {false, true}) {
        const auto started = Clock::now();
        const std::string reply = post(fields(kEndlessCount, compressed));
        const double seconds = secondsSince(started);
        std::printf("time limit 1 s (%s): answered after %.2f s\n", compressed ? "z=true" : "z=false",
                    seconds);
        const std::string message = compressed ? reply : messageOf(reply);
        EXPECT_NE(message.find("tempo limite de 1 s"), std::string::npos) << message;
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 3.5); // the limit, and the cancel with room for a loaded machine
        EXPECT_EQ(DecodeDataPacket(post(fields(tvtest::kTwoRowSelect)))->RowCount(), 2u);
    }
    EXPECT_NE(server->log().find("statement cancelled (time limit)"), std::string::npos);
}

TEST_F(ServedProgram, AReplyPastItsLimitIsCancelledWhileItsRowsAreRead) {
    start({"--max-reply-bytes", "20000000"});
    server->resetPeak();
    const size_t idle = server->residentBytes();
    const auto started = Clock::now();
    const std::string message = messageOf(post(fields(kEndlessRows)));
    const double seconds = secondsSince(started);
    const size_t peak = server->peakResidentBytes();
    std::printf("reply limit 20 MB: answered after %.2f s, RSS idle %.1f MB, peak %.1f MB\n", seconds,
                idle / 1e6, peak / 1e6);
    EXPECT_NE(message.find("limite de 20000000 bytes"), std::string::npos) << message;
    EXPECT_LT(peak, idle + 100u * 1000 * 1000);
    EXPECT_EQ(DecodeDataPacket(post(fields(tvtest::kTwoRowSelect)))->RowCount(), 2u);
}

// The limit is the reply's own length, to the byte, in the binary form too (spooled past its
// first mebibyte, and compressed or not, the packet's bytes count).
TEST_F(ServedProgram, TheReplyLimitIsTheBinaryPacketsLengthToTheByte) {
    const std::string rows = "SELECT A.RDB$FIELD_NAME, B.RDB$FIELD_TYPE "
                             "FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C ROWS 100000";
    start({"--format", "binary"});
    const std::string packet = post(fields(rows));
    ASSERT_GT(packet.size(), size_t{2} << 20) << messageOf(packet);
    ASSERT_EQ(DecodeDataPacket(packet)->RowCount(), 100000u);
    const std::string limit = std::to_string(packet.size());
    start({"--format", "binary", "--max-reply-bytes", limit});
    EXPECT_EQ(post(fields(rows)), packet);
    EXPECT_EQ(post(fields(rows, true)).rfind("error:", 0), std::string::npos); // deflated, served
    start({"--format", "binary", "--max-reply-bytes", std::to_string(packet.size() - 1)});
    const std::string refused = messageOf(post(fields(rows)));
    EXPECT_NE(refused.find("limite de " + std::to_string(packet.size() - 1) + " bytes"), std::string::npos)
        << refused;
    EXPECT_NE(post(fields(rows, true)).find("limite de"), std::string::npos);
}

// A binary reply past its first mebibyte is spooled to $TMPDIR: when that disk is full, the
// client is told so, the statement is cancelled, the log says why, and the server serves on.
TEST_F(ServedProgram, ASpoolThatFillsTheDiskIsReportedAsSuch) {
    std::string folder = ::testing::TempDir() + "/tv-spool-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    if (!smallDiskPossible(folder.c_str())) {
        ::rmdir(folder.c_str());
        GTEST_SKIP() << "no mount namespace can be made here";
    }
    server = std::make_unique<tvtest::WebServerProcess>(
        std::vector<std::string>{"--allow", db->path(), "--firebird-server", fb().host(), "--format",
                                 "binary"},
        true, std::vector<std::string>{"TMPDIR=" + folder}, [&] { return smallDiskAt(folder.c_str()); });
    const std::string message =
        messageOf(post(fields("SELECT A.RDB$FIELD_NAME, B.RDB$FIELD_TYPE FROM RDB$FIELDS A, "
                              "RDB$FIELDS B, RDB$FIELDS C ROWS 100000")));
    EXPECT_NE(message.find("o disco do servidor est\xE1 cheio"), std::string::npos) << message;
    EXPECT_EQ(DecodeDataPacket(post(fields(tvtest::kTwoRowSelect)))->RowCount(), 2u);
    std::string log;
    for (const auto since = Clock::now();
         (log = server->log()).find("statement cancelled (") == std::string::npos &&
         secondsSince(since) < 30;)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(log.find("statement cancelled (disk full while spooling)"), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /iokvwebserver.dll/sql 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" bytes "), std::string::npos) << log;
    EXPECT_NE(log.find(" ms (disk full while spooling)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("client gone"), std::string::npos) << log;
    server.reset();
    ::rmdir(folder.c_str());
}

TEST_F(ServedProgram, AStatementWhoseClientWentAwayIsCancelled) {
    start();
    const std::vector<int> clients = postEightEndlessCounts(
        server->port(), tvtest::FormPost(tvtest::kSqlPath, EncodeFormBody(fields(kEndlessCount))));
    // The clients go away once every statement runs, as the monitoring tables show it (the
    // server's connections are the test user's, whose attachments it sees): on a loaded machine
    // the server may take seconds to connect them all. The text is split so that the check
    // does not count itself.
    auto running = [&] {
        const auto rows = tvtest::QuerySql(db->serverName(), fb().user(), fb().password(),
                                           "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                                           "AND MON$SQL_TEXT CONTAINING 'RDB$FIELDS C, ' || 'RDB$FIELDS D'");
        return std::stoul(rows.at(0).at(0).value_or("0"));
    };
    const auto posted = Clock::now();
    while (running() < clients.size() && secondsSince(posted) < 60)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(running(), clients.size()) << "not every statement started\n" << server->log();
    const auto closed = Clock::now();
    for (int fd : clients)
        ::close(fd);
    // Every one is cancelled, and the CPUs are free for the next request.
    auto cancelled = [&] {
        const std::string log = server->log();
        size_t n = 0;
        for (size_t at = log.find("(client gone)"); at != std::string::npos;
             at = log.find("(client gone)", at + 1))
            ++n;
        return n;
    };
    // Bounds for a loaded machine: a statement left running would hold on for many minutes.
    while (cancelled() < clients.size() && secondsSince(closed) < 60)
        std::this_thread::sleep_for(20ms);
    std::printf("8 statements cancelled %.2f s after their clients closed\n", secondsSince(closed));
    EXPECT_EQ(cancelled(), clients.size()) << server->log();
    const auto next = Clock::now();
    EXPECT_EQ(DecodeDataPacket(post(fields(tvtest::kTwoRowSelect)))->RowCount(), 2u);
    EXPECT_LT(secondsSince(next), 30.0); // every worker would still be busy otherwise
}

TEST_F(ServedProgram, SigtermWithEightRunawayStatementsEndsTheServerWithinFiveSeconds) {
    start();
    const std::vector<int> clients = postEightEndlessCounts(
        server->port(), tvtest::FormPost(tvtest::kSqlPath, EncodeFormBody(fields(kEndlessCount))));
    std::this_thread::sleep_for(1s);
    const auto signalled = Clock::now();
    const int status = server->signalAndWait(SIGTERM);
    const double seconds = secondsSince(signalled);
    std::printf("SIGTERM with 8 runaway statements: exited after %.2f s\n", seconds);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_LT(seconds, 5.0);
    for (int fd : clients)
        ::close(fd);
}
