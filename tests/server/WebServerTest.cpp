#include <gtest/gtest.h>

#include <httplib.h>
#include <zlib.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Compression.h"
#include "ErrorPage.h"
#include "FirebirdBackend.h"
#include "FormDecoding.h"
#include "WebServer.h"
#include "platform/http/FormBody.h"
#include "platform/packet/DataPacketCodec.h"
#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"

namespace {

std::vector<demodb::Product> products() {
    // The last text is split because a hex escape takes in every hex digit after it: written in
    // one piece, \xC7A would be read as a single character. The O in the first text is no hex
    // digit, so it needs no split.
    return {{15, "PARAFUSO A\xC7O", "CINZA",
             "PE\xC7"
             "A",
             15}};
}

std::vector<demodb::Movement> movements() {
    return {{1, 15, {2024, 1, 1}, {8, 0, 0}, 10, 0, 10, "CMP", "ana", "10.0.0.1", "compra"},
            {2, 15, {2024, 1, 31}, {17, 30, 5}, -3, 10, 7, "VEN", "bia", "10.0.0.2", "venda"}};
}

std::string body(const std::vector<TFormField>& fields) {
    return EncodeFormBody(fields);
}

// Holds results of up to 1 MiB; uncompress reports an error for a longer one, as it does for an
// incomplete stream.
std::string inflate(const std::string& in) {
    std::string out(1 << 20, '\0');
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                         reinterpret_cast<const Bytef*>(in.data()), in.size()),
              Z_OK);
    out.resize(size);
    return out;
}

const char* kSelect = "SELECT DATA, QUANTIDADE, OPERACAO FROM MOV_PRODUTOS WHERE (CODIGO = 15) ORDER BY DATA";

class WebServerTest : public ::testing::Test {
protected:
    tvtest::TempDatabase db{products(), movements()};
    TFirebirdBackend backend;
    TServerOptions options() {
        TServerOptions o;
        o.AllowedDatabases = {db.path()};
        o.EmbeddedWithoutPasswordCheck = true;
        o.LogRequests = false;
        return o;
    }
    // SYSDBA with an empty password is enough because options() turns the password check off.
    std::vector<TFormField> sql(const std::string& q, const char* z = "false") {
        return {{"z", z}, {"db", db.path()}, {"u", "SYSDBA"}, {"p", ""}, {"q", q}};
    }
};

} // namespace

TEST(Compression, BlocksCompressedAtOnceFormOneZlibStream) {
    std::string big;
    // Over 9 MiB of rows. 7919 and 100003 share no factor, so the IDs go through all 100,003
    // values in scattered order (0, 7919, 15838 and so on) before they repeat.
    for (uint64_t i = 0; big.size() < (9u << 20); ++i)
        big += "<ROW ID=\"" + std::to_string(i * 7919 % 100003) + "\"/>";
    for (unsigned threads : {1u, 3u, 8u}) {
        std::string z = CompressReply(big, 1, threads);
        // With 16 bytes to spare, a result that is slightly too long still decompresses and is
        // caught by the comparison.
        std::string back(big.size() + 16, '\0');
        uLongf size = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                             reinterpret_cast<const Bytef*>(z.data()), z.size()),
                  Z_OK)
            << threads << " threads";
        back.resize(size);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
        EXPECT_TRUE(back == big) << threads << " threads";
    }
    // Inputs with fewer bytes than threads, down to none at all, must still give a complete
    // stream.
    EXPECT_EQ(inflate(CompressReply("abc", 6, 8)), "abc");
    EXPECT_EQ(inflate(CompressReply("", 1, 8)), "");
}

TEST(FormDecoding, DecodesBytesAsTheClientEncodedThem) {
    AnsiString value = "a b&c=%\xE7:\\";
    const std::string body = EncodeFormBody({{"q", value}, {"p", ""}, {"q", "second"}});
    EXPECT_EQ(FormValue(body, "q"), value); // the first of a name
    EXPECT_EQ(FormValue(body, "p"), "");
    // A missing field gives nullopt, while one that is present without a value gives an empty
    // string.
    EXPECT_EQ(FormValue(body, "z"), std::nullopt);
    // %4 has one digit too few and %zz has no hex digits. Between them and c come a field without
    // a name and an empty one, which must not upset the search. %71 is the letter q, so names are
    // decoded before they are compared, and that field is found ahead of the bare q at the end.
    const std::string odd = "a=%4&b=%zz&=x&&c&%71=encoded+name&q";
    EXPECT_EQ(FormValue(odd, "a"), "%4"); // stray escapes stay as they are
    EXPECT_EQ(FormValue(odd, "b"), "%zz");
    EXPECT_EQ(FormValue(odd, "c"), "");
    EXPECT_EQ(FormValue(odd, "q"), "encoded name");
}

TEST(ErrorPage, EchoedTextCannotAddMarkup) {
    const std::string page = ErrorPage("Token unknown <script>alert('x')</script> & </font></strong></p>");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert('x')&lt;/script&gt; &amp; &lt;/font&gt;"), std::string::npos);
    // Still one marked paragraph, which the client cuts out as it always did.
    const size_t open = page.find(kErrorOpenMarker);
    ASSERT_NE(open, std::string::npos);
    // The first and the last closing marker are at the same place, so the closing tags inside the
    // echoed text have not added a second one.
    EXPECT_EQ(page.find(kErrorCloseMarker), page.rfind(kErrorCloseMarker));
}

TEST_F(WebServerTest, SelectRepliesWithAPacketInTheChosenFormCompressedOnRequest) {
    for (TPacketFormat format : {TPacketFormat::Xml, TPacketFormat::Binary}) {
        TServerOptions o = options();
        o.Format = format;
        TReferenceWebServer server(o, backend);
        auto plain = server.HandleSql(body(sql(kSelect)));
        EXPECT_EQ(IsBinaryPacket(plain.Body), format == TPacketFormat::Binary);
        auto packet = DecodeDataPacket(plain.Body);
        ASSERT_EQ(packet->RowCount(), 2u);
        // In date order row 1 is the movement of 31 January, with quantity -3, so both packet
        // forms must keep the sign.
        EXPECT_EQ(packet->Column(1).Int32(1), -3);
        auto compressed = server.HandleSql(body(sql(kSelect, "true")));
        EXPECT_EQ(inflate(compressed.Body), plain.Body);
    }
}

TEST_F(WebServerTest, WithReadWriteOtherStatementsRunInTheirOwnTransaction) {
    TServerOptions o = options();
    o.ReadWrite = true;
    TReferenceWebServer server(o, backend);
    auto reply = server.HandleSql(body(sql("UPDATE MOV_PRODUTOS SET QUANTIDADE = 99 WHERE ID = 1")));
    EXPECT_EQ(reply.Body, "OK");
    // Read over a connection of its own, so the 99 is seen only if the update was committed before
    // the reply.
    auto rows = tvtest::QuerySql(db.path(), "SYSDBA", "", "SELECT QUANTIDADE FROM MOV_PRODUTOS WHERE ID = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "99");
}

TEST_F(WebServerTest, FailuresGiveTheErrorPageWithTheDatabasesMessage) {
    TReferenceWebServer server(options(), backend);
    auto reply = server.HandleSql(body(sql("SELECT * FROM NAO_EXISTE")));
    EXPECT_NE(reply.Body.find(kErrorPageTitle), std::string::npos);
    auto open = reply.Body.find(kErrorOpenMarker);
    ASSERT_NE(open, std::string::npos);
    EXPECT_NE(reply.Body.find("NAO_EXISTE", open), std::string::npos);

    auto other =
        std::vector<TFormField>{{"z", "false"}, {"db", "/etc/passwd"}, {"u", "x"}, {"p", ""}, {"q", kSelect}};
    auto refused = server.HandleSql(body(other));
    EXPECT_NE(refused.Body.find("n\xE3o permitido"), std::string::npos);
    EXPECT_EQ(refused.Body.find("passwd"), std::string::npos); // the name asked for is not echoed
    // A login for a database that is not allowed gets the same bare "false" as a wrong password,
    // not an error page.
    EXPECT_EQ(server.HandleLogin(body({{"db", "/etc/passwd"}, {"u", "x"}, {"p", "y"}})).Body, "false");
}

TEST_F(WebServerTest, LoginChecksTheCredentialsOnTheServer) {
    TV_REQUIRE_FIREBIRD_SERVER();
    const auto& fb = tvtest::TestServer::instance();
    TServerOptions o = options();
    // Replaces the fixture's in-process setup: the database goes by its name on the Firebird
    // server, and the password check is on.
    o.AllowedDatabases = {db.serverName()};
    o.EmbeddedWithoutPasswordCheck = false;
    TReferenceWebServer server(o, backend);
    auto login = [&](const std::string& password) {
        return server.HandleLogin(body({{"db", db.serverName()}, {"u", fb.user()}, {"p", password}})).Body;
    };
    EXPECT_EQ(login(fb.password()), "true");
    EXPECT_EQ(login(fb.password() + "x"), "false");
    // The wrong password that makes a login answer "false" makes a statement answer with the error
    // page.
    auto page = server.HandleSql(
        body({{"z", "false"}, {"db", db.serverName()}, {"u", fb.user()}, {"p", "wrong"}, {"q", kSelect}}));
    EXPECT_NE(page.Body.find(kErrorOpenMarker), std::string::npos);
}

TEST_F(WebServerTest, ARequestLengthIsOneRunOfDigitsGivenOnce) {
    TReferenceWebServer server(options(), backend);
    const std::string body = "db=%2Fx&u=a&p=b"; // a database not served: "false", no database opened
    const std::string length = std::to_string(body.size());
    const struct {
        std::string headers;
        int status;
    } cases[] = {
        {"Content-Length: " + length + "\r\n", 200},
        {"Content-Length:   " + length + "  \r\n", 200}, // spaces around a field value are no part of it
        {"Content-Length: " + length + ", " + length + "\r\n", 400},
        {"Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n", 400},
        {"Content-Length: +" + length + "\r\n", 400},
        {"Content-Length: " + length + "abc\r\n", 400},
        {"Content-Length: -" + length + "\r\n", 400},
        {"Content-Length: 0x" + length + "\r\n", 400},
        {"Content-Length: \r\n", 400},
        {"Content-Length: 99999999999999999999999\r\n", 400},
        {"Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n", 400},
        {"Content-Length: 10000000000\r\n", 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        for (const char* version : {"HTTP/1.0", "HTTP/1.1"}) {
            const std::string reply =
                server.HandleRequestBytes(std::string("POST /iokvwebserver.dll/login ") + version +
                                          "\r\nHost: x\r\n" + c.headers + "\r\n" + body);
            EXPECT_EQ(reply.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << version << "\n"
                                                                                        << reply;
            if (c.status == 200) {
                EXPECT_EQ(reply.substr(reply.size() - 5), "false");
            }
        }
    }
}

TEST_F(WebServerTest, ServesConcurrentRequestsOverHttp) {
    TServerOptions o = options();
    o.BasePath = "/okv";
    TReferenceWebServer server(o, backend);
    // The port is known before the serving thread starts, so the clients can be given it at once.
    int port = server.Bind();
    std::thread serving([&] { server.Serve(); });
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            auto r =
                c.Post("/okv/iokvwebserver.dll/sql", body(sql(kSelect)), "application/x-www-form-urlencoded");
            if (r && r->status == 200 && DecodeDataPacket(r->body)->RowCount() == 2) ++good;
        });
    for (auto& t : clients)
        t.join();
    httplib::Client c("127.0.0.1", port);
    // The right base path with an unknown name after it, so the 404 shows that the whole path is
    // compared.
    auto missing = c.Post("/okv/outro.dll/sql", "q=x", "application/x-www-form-urlencoded");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // Serve() runs on the other thread until Stop() ends it, so join() before this would wait
    // forever.
    server.Stop();
    serving.join();
    EXPECT_EQ(good.load(), 8);
}

TEST(WebServerProgram, StopsCleanlyOnSigtermAndNeverPrintsThePassword) {
    std::string dir = ::testing::TempDir();
    std::string portFile = dir + "/tv-webserver-port-" + std::to_string(getpid());
    std::string log = portFile + ".log";
    // A file left by an earlier process with the same number would otherwise give the loop below
    // an old port.
    std::remove(portFile.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard output and error go to one file, so the search for the password covers both.
        dup2(fd, 1);
        dup2(fd, 2);
        execl(TV_WEBSERVER_EXE, TV_WEBSERVER_EXE, "--port-file", portFile.c_str(), "--allow-any",
              "--firebird-server", "localhost/1", nullptr);
        _exit(127);
    }
    int port = 0;
    // Waits up to 100 x 50 ms, 5 s. While the file is missing or still empty the read leaves port
    // at 0, and the next round opens it afresh.
    for (int i = 0; i < 100 && port == 0; ++i) {
        std::ifstream(portFile) >> port;
        if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(port, 0);
    httplib::Client c("127.0.0.1", port);
    auto r = c.Post("/iokvwebserver.dll/login", "db=%2Fnope.fdb&u=ana&p=segredo123&",
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "false");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Unhandled, SIGTERM would kill the process and WIFEXITED would be false; a normal exit with 0
    // shows that the program caught the signal and shut down by itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read only after waitpid, when the program has written all it will.
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("segredo123"), std::string::npos);
    EXPECT_NE(text.find("stopped"), std::string::npos);
}
