// tv-webserver as a program on loopback, tried as a hostile client would: whose password is
// checked, what may run, cross-site posts, oversized, encoded, slow and shredded requests, and
// what its log shows. The databases are served through the Firebird test server, as by default.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ErrorPage.h"
#include "RawHttp.h"
#include "ServedProgram.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/ui/MessageBox.h"

namespace {

using namespace std::chrono_literals;
using tvtest::ServedProgram;
using Clock = std::chrono::steady_clock;
constexpr const char* kSql = tvtest::kSqlPath;
constexpr const char* kLogin = tvtest::kLoginPath;
constexpr const char* kSelect = tvtest::kTwoRowSelect;
// A decimal megabyte, 1,000,000 bytes. The form body of 16u << 20 bytes below is counted in binary
// units, 16,777,216 bytes.
constexpr size_t kMB = 1000 * 1000;

} // namespace

TEST_F(ServedProgram, TheFirebirdServerChecksEveryRequestsCredentials) {
    start();
    auto login = [&](const std::string& user, const std::string& password) {
        return post({{"db", db->path()}, {"u", user}, {"p", password}}, kLogin);
    };
    EXPECT_EQ(login(fb().user(), fb().password()), "true");
    EXPECT_EQ(login(fb().user(), fb().password() + "x"), "false");
    // An empty password for SYSDBA is enough where these tests open the file in-process; through
    // the Firebird server the same pair must fail.
    EXPECT_EQ(login("", ""), "false");
    EXPECT_EQ(login("SYSDBA", ""), "false");
    auto rows = DecodeDataPacket(post(fields("SELECT CURRENT_USER FROM RDB$DATABASE")));
    ASSERT_EQ(rows->RowCount(), 1u);
    // The name comes from the database, so it shows that the statement ran as the user of the
    // request and not under an account of the web server.
    EXPECT_EQ(rows->Column(0).Text(0), fb().user());
    EXPECT_NE(messageOf(post(fields(kSelect, false, "wrong"))).find("password"), std::string::npos);
}

TEST(WebServerProgram, TheEmbeddedEngineIsOnlyServedOnLoopback) {
    // Refused before it binds anything.
    for (const char* listen : {"0.0.0.0", "::", "localhost"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
            execl(TV_WEBSERVER_EXE, TV_WEBSERVER_EXE, "--listen", listen, "--allow", "/tmp/x.fdb",
                  "--embedded-no-password-check", nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << listen << ": status " << status;
    }
}

// A port another program holds: one line on the log, in UTF-8 as the journal reads it.
TEST(WebServerProgram, APortInUseIsToldInUtf8) {
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string command = std::string("'") + TV_WEBSERVER_EXE + "' --listen 127.0.0.1 --port " +
                                std::to_string(ntohs(address.sin_port)) + " 2>&1 >/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
        said.append(buffer, n);
    const int status = ::pclose(out);
    ::close(held);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(said, "tv-webserver: N\xC3\xA3o foi poss\xC3\xADvel escutar em 127.0.0.1\n");
}

TEST_F(ServedProgram, OnlySelectsRunByDefaultInAReadOnlyTransaction) {
    // A selectable procedure that writes: its statement prepares as a SELECT.
    // Made in-process, before the server opens the file.
    tvtest::ExecSql(db->path(), "SYSDBA", "",
                    "CREATE PROCEDURE BUMP RETURNS (N INTEGER) AS BEGIN "
                    "UPDATE MOV_PRODUTOS SET QUANTIDADE = 99 WHERE ID = 1; N = 1; SUSPEND; END");
    // The procedure is called later as the test server's user. With this grant its SELECT cannot
    // fail for want of the right to execute it, which would hide whether the read-only transaction
    // stopped it.
    tvtest::ExecSql(db->path(), "SYSDBA", "", "GRANT EXECUTE ON PROCEDURE BUMP TO PUBLIC");
    start({"--allow-any"});
    EXPECT_NE(server->log().find("warning: --allow-any"), std::string::npos);
    const std::string before = quantity();
    // Files at paths the caller picks.
    const std::string shadow = db->path() + ".shadow", difference = db->path() + ".delta";
    // The DELETE opens with a comment holding the word select, so looking for that word alone
    // would let it through. The plain literals are wrapped in std::string because the braced list
    // must deduce a single element type.
    for (const std::string& statement :
         {std::string("UPDATE MOV_PRODUTOS SET QUANTIDADE = 99 WHERE ID = 1"),
          std::string("/* select */ DELETE FROM MOV_PRODUTOS"),
          std::string("EXECUTE BLOCK AS BEGIN UPDATE MOV_PRODUTOS SET QUANTIDADE = 99; END"),
          std::string("CREATE TABLE T (A INTEGER)"), std::string("CREATE USER INTRUSO PASSWORD 'x'"),
          "CREATE SHADOW 1 '" + shadow + "'", "ALTER DATABASE ADD DIFFERENCE FILE '" + difference + "'",
          std::string("SELECT N FROM BUMP")}) {
        SCOPED_TRACE(statement);
        const std::string message = messageOf(post(fields(statement)));
        EXPECT_FALSE(message.empty());
        // Two barriers are told apart by their messages. Only SELECT N FROM BUMP starts with
        // SELECT: it passes the check on the kind of statement and is stopped by the transaction
        // when the procedure writes. The others never get past the first check.
        if (statement.rfind("SELECT", 0) == 0)
            EXPECT_NE(message.find("read-only"), std::string::npos) << message;
        else
            EXPECT_NE(message.find("s\xF3 executa consultas (SELECT)"), std::string::npos) << message;
    }
    // An error message alone does not prove that nothing was written, so the stored value and the
    // two file paths are looked at as well; access() gives 0 only for a file that is there.
    EXPECT_EQ(quantity(), before);
    EXPECT_NE(::access(shadow.c_str(), F_OK), 0);
    EXPECT_NE(::access(difference.c_str(), F_OK), 0);
    EXPECT_EQ(DecodeDataPacket(post(fields(kSelect)))->RowCount(), 2u);

    // A new server on the same database, now without --allow-any.
    start({"--read-write"});
    EXPECT_EQ(post(fields("UPDATE MOV_PRODUTOS SET QUANTIDADE = 98 WHERE ID = 1")), "OK");
    EXPECT_EQ(quantity(), "98");
    // The SELECT refused above now writes. quantity() reads over another connection, which sees 98
    // become 99 only if the transaction of the SELECT was committed.
    EXPECT_EQ(DecodeDataPacket(post(fields("SELECT N FROM BUMP")))->RowCount(), 1u);
    EXPECT_EQ(quantity(), "99");
}

TEST_F(ServedProgram, CrossSitePostsAreRefusedAndPagesCarryNoMarkupFromTheRequest) {
    // With writing allowed the UPDATE would succeed, so the 403 and the unchanged row can only be
    // due to the Origin header.
    start({"--read-write"});
    const std::string update = EncodeFormBody(fields("UPDATE MOV_PRODUTOS SET QUANTIDADE = 77 WHERE ID = 1"));
    const std::string refused = tvtest::RawExchange(
        server->port(), tvtest::FormPost(kSql, update, "Origin: https://evil.example\r\n"));
    EXPECT_EQ(tvtest::StatusOf(refused), 403);
    EXPECT_NE(quantity(), "77");

    // The page the client reads: the markers, the database's message escaped, the safety headers.
    auto scripted = fields("SELECT <script>alert(1)</script> FROM RDB$DATABASE");
    // Index 1 is "db" in the list that fields() returns.
    scripted[1].Value = "<script>alert(2)</script>"; // a database name that is not served
    // The first request fails on a database outside the --allow list, the second names the right
    // one and fails on its statement, so both sources of error text are covered.
    for (const auto& f : {scripted, fields("SELECT <b>x</b> FROM RDB$DATABASE")}) {
        const std::string reply =
            tvtest::RawExchange(server->port(), tvtest::FormPost(kSql, EncodeFormBody(f)));
        EXPECT_EQ(tvtest::StatusOf(reply), 200);
        // The line breaks on both sides pin the whole header line, so a longer value or another
        // header ending in the same words does not match.
        EXPECT_NE(reply.find("\r\nContent-Security-Policy: default-src 'none'\r\n"), std::string::npos);
        EXPECT_NE(reply.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos);
        EXPECT_EQ(reply.find("<script>"), std::string::npos);
        EXPECT_EQ(reply.find("<b>"), std::string::npos);
        EXPECT_NE(reply.find(kErrorPageTitle), std::string::npos);
        // Only the part from the blank line on is handed to the client's extraction. A reply
        // without a blank line would make substr throw, as find then gives npos.
        EXPECT_FALSE(messageOf(reply.substr(reply.find("\r\n\r\n"))).empty());
    }
    EXPECT_NE(messageOf(post(fields("SELECT * FROM NAO_EXISTE"))).find("NAO_EXISTE"), std::string::npos);
}

// The page carries the database's message escaped; the error box shows it as the database wrote it.
TEST_F(ServedProgram, TheErrorBoxShowsTheDatabasesMessageAsItWasWritten) {
    start();
    const std::string statement = "SELECT * FROM \"A&B <C> &amp;\"";
    const std::string page = post(fields(statement));
    EXPECT_NE(page.find("A&amp;B &lt;C&gt; &amp;amp;"), std::string::npos) << page;
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes scope(boxes);
    TOKVAppDataSet data("Qry_Consulta");
    data.URL = server->url();
    data.DataBaseName = db->path();
    data.User = fb().user();
    data.Password = fb().password();
    data.ExecuteRemote(statement, false);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_NE(boxes.Boxes[0].Text.find("A&B <C> &amp;"), std::string::npos) << boxes.Boxes[0].Text;
}

TEST_F(ServedProgram, AFailingCompressedSelectTellsTheClientTheDatabasesMessage) {
    start();
    // Asked for compressed, the failure comes with status 500 and the client raises it as an
    // error. Asked for plain, as in the test above, an error page comes with status 200 and is
    // returned as the body.
    const std::string error = post(fields("SELECT * FROM NAO_EXISTE", true));
    EXPECT_EQ(error.rfind("error: HTTP/1.1 500 ", 0), 0u) << error;
    EXPECT_NE(error.find("NAO_EXISTE"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(ServedProgram, RequestAttacksStayWithinAHundredMegabytesOfIdle) {
    start();
    // Served first, so that the idle figure includes a connection's worth of the engine.
    ASSERT_EQ(DecodeDataPacket(post(fields(kSelect)))->RowCount(), 2u);
    std::string hundredKb = "SELECT ID FROM MOV_PRODUTOS WHERE ID = 1";
    // Each term adds 16 bytes to the first 40, so 6,248 terms pass 100,000 bytes. Their IDs start
    // at 1,000,000 and match no row; only ID = 1 does, which is why one row is expected further
    // down.
    for (int i = 0; hundredKb.size() < 100 * 1000; ++i)
        hundredKb += " OR ID = " + std::to_string(1000000 + i);
    ASSERT_GE(hundredKb.size(), 100u * 1000);

    struct Attack {
        const char* name;
        std::function<int(int port)> run; // the status the server answered, or 0
    };
    // Sends the head and then chunks until total is reached or the server stops taking them. A
    // failed send is a normal end here, since the server may answer and close early; the reply is
    // read afterwards either way. The closing zero-length chunk is never sent, so the server has
    // to decide without seeing the end of the body.
    auto chunked = [](int port, size_t total, const std::string& head) {
        const int fd = tvtest::ConnectLoopback(port);
        tvtest::SendAll(fd, head);
        const std::string chunk(1 << 20, 'a');
        char size[32];
        // Chunk sizes are written in hexadecimal: 1 << 20 gives the line "100000". For 1000 MB
        // that makes at most 954 chunks, all from the same buffer, so the test itself stays small.
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        for (size_t sent = 0; sent < total; sent += chunk.size())
            if (!tvtest::SendAll(fd, size + chunk + "\r\n")) break;
        const std::string reply = tvtest::ReadUntilClosed(fd);
        ::close(fd);
        return tvtest::StatusOf(reply);
    };
    const std::vector<Attack> attacks = {
        {"1000 MB chunked body",
         [&](int port) {
             return chunked(port, 1000 * kMB,
                            std::string("POST ") + kSql +
                                " HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n");
         }},
        {"2 MB gzip body",
         [&](int port) {
             // The zeros are not gzip data, so the 415 has to come from the Content-Encoding
             // header and not from a failed attempt to decompress.
             return tvtest::StatusOf(tvtest::RawExchange(
                 port, tvtest::FormPost(kSql, std::string(2 * kMB, '\0'), "Content-Encoding: gzip\r\n")));
         }},
        {"16 MiB of a&a&",
         [&](int port) {
             std::string body;
             // Fills the body to exactly 16,777,216 bytes: 8,388,608 fields named a, without
             // values and without a q. Such a body is expected to be taken and answered with 200.
             while (body.size() + 2 <= (16u << 20))
                 body += "a&";
             return tvtest::StatusOf(tvtest::RawExchange(port, tvtest::FormPost(kSql, body)));
         }},
        {"a length of 10 GB",
         [&](int port) {
             // The length does not fit in 32 bits and only three bytes follow, so the 413 must
             // come from the header alone, without waiting for the rest.
             return tvtest::StatusOf(tvtest::RawExchange(
                 port, std::string("POST ") + kSql + " HTTP/1.0\r\nContent-Length: 10000000000\r\n\r\nq=1"));
         }},
        {"headers without end",
         [&](int port) {
             const int fd = tvtest::ConnectLoopback(port);
             tvtest::SendAll(fd, std::string("POST ") + kSql + " HTTP/1.0\r\n");
             // Up to 100,000 lines of at least 114 bytes, over 11 MB, and never the blank line
             // that ends the headers. The loop stops as soon as the server no longer takes them.
             for (int i = 0; i < 100000; ++i)
                 if (!tvtest::SendAll(fd, "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'h') +
                                              "\r\n"))
                     break;
             const std::string reply = tvtest::ReadUntilClosed(fd, 5s);
             ::close(fd);
             return tvtest::StatusOf(reply);
         }},
        {"a 100 KB statement",
         [&](int port) {
             const std::string reply =
                 tvtest::RawExchange(port, tvtest::FormPost(kSql, EncodeFormBody(fields(hundredKb))));
             const size_t body = reply.find("\r\n\r\n");
             // The status line is not enough in this case, because an error page also arrives with
             // 200. Anything but a packet of one row gives -1, which matches no expected status.
             if (body == std::string::npos) return -1;
             const std::string content = reply.substr(body + 4);
             if (content.find(kErrorPageTitle) != std::string::npos) {
                 ADD_FAILURE() << messageOf(content);
                 return -1;
             }
             return DecodeDataPacket(content)->RowCount() == 1 ? 200 : -1;
         }},
    };
    // Looked up by name with at(), which throws for a missing key: a case added above needs its
    // entry here under the same text.
    const std::map<std::string, int> expected = {{"1000 MB chunked body", 413}, {"2 MB gzip body", 415},
                                                 {"16 MiB of a&a&", 200},       {"a length of 10 GB", 413},
                                                 {"headers without end", 400},  {"a 100 KB statement", 200}};
    for (const auto& attack : attacks) {
        // Done for each case, so a peak reached by an earlier one does not count. The idle figure
        // is also taken anew, so each case is measured by what it adds itself.
        server->resetPeak();
        const size_t idle = server->residentBytes();
        const auto start = Clock::now();
        const int status = attack.run(server->port());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const size_t peak = server->peakResidentBytes();
        std::printf("%-22s status %d, %.2f s, RSS idle %.1f MB, peak %.1f MB\n", attack.name, status, seconds,
                    idle / 1e6, peak / 1e6);
        EXPECT_EQ(status, expected.at(attack.name)) << attack.name;
        EXPECT_LT(peak, idle + 100 * kMB) << attack.name;
        // The server answers the next request as before.
        EXPECT_EQ(DecodeDataPacket(post(fields(kSelect)))->RowCount(), 2u) << attack.name;
    }
}

TEST_F(ServedProgram, SlowClientsAreDroppedAndOrdinaryRequestsServed) {
    // As many workers as slow clients. The limit has to cover the whole request: these clients
    // send a line every second, so a limit of 3 s between two reads would never run out.
    start({"--request-timeout", "3", "--threads", "8"});
    std::atomic<bool> done{false};
    std::atomic<int> dropped{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 8; ++i)
        slow.emplace_back([&] {
            const int fd = tvtest::ConnectLoopback(server->port());
            tvtest::SendAll(fd, std::string("POST ") + kSql + " HTTP/1.0\r\n");
            const auto start = Clock::now();
            for (int line = 0; !done && Clock::now() - start < 20s; ++line) {
                if (!tvtest::SendAll(fd, "X-Slow: " + std::to_string(line) + "\r\n")) break;
                char c;
                // Without waiting, recv gives 0 once the server has closed and -1 while there is
                // nothing to read, so only 0 ends the loop here. A reset connection shows up as a
                // failed send instead.
                if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0) break; // closed by the server
                std::this_thread::sleep_for(1s);
            }
            // The bound of 10 s lies between the server's limit of 3 s and the loop's own of 20 s,
            // so a client that merely ran out its loop is not counted as dropped.
            if (Clock::now() - start < 10s) ++dropped;
            ::close(fd);
        });
    std::this_thread::sleep_for(300ms); // the slow ones hold every worker
    std::atomic<int> served{0};
    std::vector<std::thread> ordinary;
    const auto start = Clock::now();
    for (int i = 0; i < 4; ++i)
        ordinary.emplace_back([&] {
            // Four threads with five requests each make the 20 expected below. With every worker
            // held, they have to wait until slow clients are dropped.
            for (int k = 0; k < 5; ++k)
                if (DecodeDataPacket(post(fields(kSelect)))->RowCount() == 2) ++served;
        });
    for (auto& t : ordinary)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Set only after the ordinary requests are through, so the slow clients keep trying beside
    // them until then.
    done = true;
    for (auto& t : slow)
        t.join();
    std::printf("20 ordinary requests beside 8 slow clients: %.2f s; slow clients dropped: %d\n", seconds,
                dropped.load());
    EXPECT_EQ(served.load(), 20);
    EXPECT_EQ(dropped.load(), 8);
}

TEST_F(ServedProgram, TheLogShowsTheClientButNeverAPasswordOrAStatement) {
    start();
    post(fields("SELECT 'marca-da-instrucao' FROM RDB$DATABASE", false, "senha-secreta-1"));
    post(fields(kSelect));
    post({{"db", db->path()}, {"u", fb().user()}, {"p", "senha-secreta-2"}}, kLogin);
    tvtest::RawExchange(server->port(), tvtest::FormPost("/outro/caminho", "p=senha-secreta-3"));
    tvtest::RawExchange(server->port(), "GARBAGE p=senha-secreta-4\r\n\r\n");
    const std::string log = server->log();
    // A malformed request's line too names the client.
    EXPECT_NE(log.find("\n127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find(" - - 400 "), std::string::npos) << log;
    EXPECT_EQ(log.find("\n:"), std::string::npos) << log;
    EXPECT_NE(log.find("127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /iokvwebserver.dll/sql 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find(" POST /iokvwebserver.dll/sql 200 0 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /outro/caminho 404 "), std::string::npos) << log;
    for (const char* secret :
         {"senha-secreta", "marca-da-instrucao", "MOV_PRODUTOS", fb().password().c_str()})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(ServedProgram, IdleAndDrippingConnectionsHoldNoWorkerAndLimitsAnswer503) {
    start({"--threads", "2", "--max-connections", "150", "--max-connections-per-address", "120"});
    const std::string login = tvtest::FormPost(kLogin, "db=%2Fnot-served.fdb&u=ana&p=x");
    auto answered = [&](const char* source) {
        const auto start = Clock::now();
        const std::string reply = tvtest::RawExchange(server->port(), login, source);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(tvtest::StatusOf(reply), 200) << source << ": " << reply;
        EXPECT_EQ(reply.substr(reply.size() - std::min<size_t>(reply.size(), 5)), "false") << source;
        // Far below the request deadline (10 s) that would free a worker held by an idle client.
        EXPECT_LT(seconds, 3.0) << source;
    };
    // Fifty times the workers: 90 that send nothing, 10 that drip a header line.
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(tvtest::ConnectLoopback(server->port()));
        ASSERT_GE(idle.back(), 0);
        if (i >= 90) tvtest::SendAll(idle.back(), std::string("POST ") + kSql + " HTTP/1.0\r\nX-Slow: 1\r\n");
    }
    std::this_thread::sleep_for(200ms);
    answered("127.0.0.1");
    answered("127.0.0.2");

    // Past the limit per address, and then past the limit in all: 503 at once, the log says which.
    for (int i = 0; i < 20; ++i)
        idle.push_back(tvtest::ConnectLoopback(server->port()));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(tvtest::StatusOf(tvtest::RawExchange(server->port(), login)), 503);
    for (int i = 0; i < 30; ++i)
        idle.push_back(tvtest::ConnectLoopback(server->port(), "127.0.0.3"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(tvtest::StatusOf(tvtest::RawExchange(server->port(), login, "127.0.0.2")), 503);
    for (int fd : idle)
        ::close(fd);
    std::this_thread::sleep_for(200ms);
    answered("127.0.0.2");
    const std::string log = server->log();
    EXPECT_NE(log.find("503 0 bytes 0 ms (refused: the limit of 120 connections from one address)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("127.0.0.2:"), std::string::npos) << log;
    EXPECT_NE(log.find("503 0 bytes 0 ms (refused: the limit of 150 connections in all)"), std::string::npos)
        << log;
}

TEST_F(ServedProgram, AReplyReadTooSlowlyHoldsItsPlaceUntilItIsCutAndItsStatementCancelled) {
    // Any reply that is not taken at once is too slow at this rate; one statement at a time.
    start({"--min-reply-rate", "1000000000", "--max-statements", "1"});
    const std::string big =
        "SELECT A.RDB$TYPE_NAME, B.RDB$TYPE_NAME FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C";
    const int fd = tvtest::ConnectLoopback(server->port());
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    tvtest::SendAll(fd, tvtest::FormPost(kSql, EncodeFormBody(fields(big))));
    // Once the reply has begun (its first MiB is there), it holds the one place for a statement
    // while it waits for its reader: the next request is told that the server is busy.
    pollfd began{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&began, 1, 30000), 1);
    char first[16];
    ASSERT_EQ(::recv(fd, first, sizeof first, 0), static_cast<ssize_t>(sizeof first));
    std::string busy;
    for (const auto until = Clock::now() + 4s; Clock::now() < until; std::this_thread::sleep_for(100ms))
        if ((busy = post(fields(kSelect))).find("ocupado") != std::string::npos) break;
    EXPECT_EQ(busy.rfind("error: HTTP/1.1 503 O servidor est\xE1 ocupado", 0), 0u) << busy;
    // Read nothing; the server gives up on the reply within its grace of 5 s and the time of
    // its pieces at that rate.
    const auto start = Clock::now();
    std::string log;
    while (Clock::now() - start < 30s &&
           (log = server->log()).find("statement cancelled (client gone)") == std::string::npos)
        std::this_thread::sleep_for(100ms);
    ::close(fd);
    EXPECT_NE(log.find(" POST /iokvwebserver.dll/sql 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("(cut: the client read the reply slower than 1000000000 bytes a second)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("statement cancelled (client gone)"), std::string::npos) << log;
    EXPECT_NE(log.find(" 503 "), std::string::npos) << log;
    EXPECT_NE(log.find("(refused: the limit of 1 statements at once)"), std::string::npos) << log;
    // The place is given back once the cut reply's statement is gone.
    std::string after;
    for (const auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(100ms))
        if ((after = post(fields(kSelect))).find("ocupado") == std::string::npos) break;
    EXPECT_EQ(DecodeDataPacket(after)->RowCount(), 2u);
}
