// Web-server mode against servers that fail: killed in the middle of a reply, silent, or sending
// far more than a reply may hold. Each failure must end the Execute with a clear error, leave no
// wait window, and leave the query usable: the next Execute against a sound server succeeds.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "faults/KillingRelay.h"
#include "faults/RawServer.h"
#include "platform/core/Exception.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "support/firebird/TempDatabase.h"
#include "support/webserver/WebServerProcess.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed blocks in a quarantine of a few hundred megabytes, which would
// read as memory the client took; without it resident memory reads much as in a normal build.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}
// Its shadow memory and red zones still add about a half to what a gigabyte of columns costs.
constexpr long kSanitizerShare = 3; // in halves: 1.5x
#else
constexpr long kSanitizerShare = 2; // 1x
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 400;
const char* const kMovements = "SELECT ID, DATA, HORA, QUANTIDADE, PROCESSO FROM MOV_PRODUTOS ORDER BY ID";
// kRows x kRows rows: a reply of tens of megabytes, which stays that large compressed since the
// random texts of b repeat only every 80 KB, beyond the reach of zlib's window.
const char* const kLargeSelect = "SELECT a.ID, b.ID AS ID2, b.PROCESSO FROM MOV_PRODUTOS a, MOV_PRODUTOS b";

std::vector<demodb::Movement> movements() {
    std::mt19937 rng(7);
    std::vector<demodb::Movement> rows;
    for (int i = 0; i < kRows; ++i) {
        demodb::Movement m;
        m.id = i + 1;
        m.codigo = 15;
        m.data = {2024, 1 + i % 12, 1 + i % 28};
        m.hora = {i % 24, i % 60, 0};
        m.quantidade = m.estoqueAtual = i;
        m.operacao = "CMP";
        m.usuario = "ana";
        m.endereco = "10.0.0.1";
        m.processo = "processo n\xBA " + std::to_string(i) + " ";
        while (m.processo.size() < 200)
            m.processo += static_cast<char>('a' + rng() % 26);
        rows.push_back(m);
    }
    return rows;
}

std::string compress(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), 9);
    out.resize(size);
    return out;
}

// One database with the movements, one sound tv-webserver over it, and a query in web-server
// mode with small time limits, as the window holds it.
class WebFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new tvtest::TempDatabase({{15, "PARAFUSO", "CINZA", "PECA", 15}}, movements());
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }

    WebFaults() {
        database.UseRegProps = false;
        database.LumoMultiTierProps().Active = true;
        database.LumoMultiTierProps().ShowWait = true;
        database.DatabaseName = db->path();
        database.Params.Add("user_name=SYSDBA");
        transaction.SetDefaultDatabase(&database);
        query.Database = &database;
        query.Transaction = &transaction;
        query.HttpClient().ConnectTimeoutSeconds = 2;
        // A real server writes the whole packet before it sends its first byte, which takes
        // seconds for a large select on a loaded machine; only the silent servers get a short
        // stall limit.
        query.HttpClient().StallTimeoutSeconds = kStallSeconds;
    }

    // The error of one Execute of the statement at that address, or nullopt when it succeeded.
    std::optional<std::string> Execute(const std::string& url, const std::string& sql, bool compressed) {
        database.LumoMultiTierProps().URL = url;
        database.LumoMultiTierProps().Compressed = compressed;
        query.Close();
        query.SQL().SetText(sql);
        try {
            query.Execute();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::nullopt;
    }

    // The window carries on: no wait window is left, no box was shown, and the next Execute
    // against the sound server loads every movement.
    void ExpectTheQueryStillWorks() {
        EXPECT_EQ(waits.Open, 0);
        EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes.front().Text;
        boxes.Boxes.clear();
        for (bool compressed : {false, true}) {
            EXPECT_EQ(Execute(sound.url(), kMovements, compressed), std::nullopt);
            EXPECT_TRUE(query.Active());
            EXPECT_EQ(query.RecordCount(), kRows);
        }
    }

    static constexpr int kStallSeconds = 120;
    static tvtest::TempDatabase* db;
    tvtest::WebServerProcess sound{{"--allow", db->path(), "--embedded-no-password-check"}};
    RecordingWaitWindows waits;
    ScopedWaitWindows waitGuard{waits};
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes boxGuard{boxes};
    TLumoIBDatabase database{"AIBOKV"};
    TLumoIBTransaction transaction{"Tra_Consulta"};
    TLumoIBQuery query{"Qry_Consulta"};
};

tvtest::TempDatabase* WebFaults::db = nullptr;

} // namespace

// The reference server killed (SIGKILL) while its reply to a large select is on the way.
TEST_F(WebFaults, ServerKilledInTheMiddleOfAReply) {
    ASSERT_EQ(Execute(sound.url(), kMovements, false), std::nullopt);
    for (bool compressed : {false, true}) {
        tvtest::WebServerProcess doomed({"--allow", db->path(), "--embedded-no-password-check"});
        KillingRelay relay(doomed.port(), 64 * 1024, [&] { doomed.signalAndWait(SIGKILL); });
        const auto error = Execute(relay.Url(), kLargeSelect, compressed);
        ASSERT_TRUE(relay.Fired()) << "the reply ended before the server could be killed";
        ASSERT_TRUE(error.has_value()) << "a cut reply was taken as a whole one: " << relay.Forwarded()
                                       << " bytes, " << query.RecordCount() << " rows";
        EXPECT_FALSE(error->empty());
        EXPECT_FALSE(query.Active());
        // The client asks in HTTP/1.0, so a reply sent as it is made ends with the connection:
        // the cut shows in the packet, and a text reply that cannot be loaded is also shown in
        // the exchange's error box.
        if (!compressed) {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].Title, "Erro");
            boxes.Boxes.clear();
        }
        ExpectTheQueryStillWorks();
    }
}

// A scripted server sends the status, the headers and half of the body, then closes. With a
// length announced, the cut is an HTTP error; without one (HTTP/1.0 lets the close end the
// body) the half packet or half zlib stream is refused when it is read.
TEST_F(WebFaults, HalfABodyThenTheConnectionCloses) {
    const std::string packet = [&] {
        EXPECT_EQ(Execute(sound.url(), kMovements, false), std::nullopt);
        tvtest::WebServerProcess s({"--allow", db->path(), "--embedded-no-password-check"});
        THttpClient http;
        return http.Post(s.url() + "/iokvwebserver.dll/sql",
                         {{"z", "false"}, {"db", db->path()}, {"u", "SYSDBA"}, {"p", ""}, {"q", kMovements}});
    }();
    ASSERT_GT(packet.size(), 1000u);
    const struct {
        bool compressed, announceLength;
    } cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.compressed ? "compressed" : "text") +
                     (c.announceLength ? ", with Content-Length" : ", without Content-Length"));
        const std::string body = c.compressed ? compress(packet) : packet;
        RawServer half([&](int fd, const std::atomic<bool>&) {
            std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n";
            if (c.announceLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            RawServer::Send(fd, head + "\r\n" + body.substr(0, body.size() / 2));
        });
        const auto error = Execute(half.Url(), kMovements, c.compressed);
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->empty());
        EXPECT_FALSE(query.Active());
        // A text reply that cannot be loaded is also shown in the exchange's error box.
        if (!c.compressed && !c.announceLength) {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].Title, "Erro");
            boxes.Boxes.clear();
        }
        ExpectTheQueryStillWorks();
    }
}

// Servers that take the request and never answer, or start and then fall silent: the client's
// stall limit ends the request with a clear message, in a bounded time.
TEST_F(WebFaults, SilentServersAreGivenUpOnWithAClearMessage) {
    RawServer neverAccepts({}, false);
    RawServer readsAndSleeps([](int, const std::atomic<bool>& stopping) {
        for (int i = 0; i < 200 && !stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    RawServer stallsInTheBody([](int fd, const std::atomic<bool>& stopping) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n<?xml version=\"1.0\"");
        for (int i = 0; i < 200 && !stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    for (RawServer* server : {&neverAccepts, &readsAndSleeps, &stallsInTheBody}) {
        query.HttpClient().StallTimeoutSeconds = 2;
        const auto start = Clock::now();
        const auto error = Execute(server->Url(), kMovements, false);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        query.HttpClient().StallTimeoutSeconds = kStallSeconds;
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind("Tempo esgotado na comunica\xE7\xE3o com o servidor", 0), 0u) << *error;
        // The client measures the stall over a window of a few seconds that begins with the
        // request it sent, so the limit of two seconds ends it within about eight.
        EXPECT_LT(seconds, 12.0);
        ExpectTheQueryStillWorks();
    }
}

// Replies far larger than a reply may hold, on the wire or once inflated, end with a clear
// error before the memory is taken.
TEST_F(WebFaults, RepliesLargerThanTheLimitAreRefused) {
    constexpr int64_t kLimit = 4 << 20;
    const std::string bomb = compress(std::string(256u << 20, '\0')); // 256 MiB in about 256 KiB
    const struct {
        const char* what;
        bool compressed;
        RawServer::Script script;
        const char* message;
    } cases[] = {
        {"a body without end", false,
         [](int fd, const std::atomic<bool>& stopping) {
             RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
             const std::string chunk(1 << 16, 'x');
             for (int i = 0; i < 100000 && !stopping && RawServer::Send(fd, chunk); ++i) {
             }
         },
         "A resposta do servidor excede o limite de 4194304 bytes"},
        {"a terabyte announced", false,
         [](int fd, const std::atomic<bool>&) {
             RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 1099511627776\r\n\r\nxxxx");
         },
         "A resposta do servidor excede o limite de 4194304 bytes"},
        {"a compressed reply that inflates to 256 MiB", true,
         [&](int fd, const std::atomic<bool>&) {
             RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(bomb.size()) +
                                     "\r\n\r\n" + bomb);
         },
         "Os dados descompactados excedem o limite de 4194304 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server(c.script);
        query.HttpClient().MaxReplySize = kLimit;
        const auto error = Execute(server.Url(), kMovements, c.compressed);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.message);
        EXPECT_FALSE(query.Active());
        ExpectTheQueryStillWorks();
    }
}

namespace {

// The highest resident memory since the last reset, and the reset (the kernel's peak mark).
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}
void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A zlib stream whose blocks each inflate to 1 MiB of zeros, as many as asked: every block after
// the first is the same bytes, so a stream of gigabytes is made in a moment. It has no end.
std::string zeroBomb(size_t mebibytes) {
    z_stream zs{};
    deflateInit(&zs, 9);
    const std::string zeros(1 << 20, '\0');
    auto block = [&] {
        std::string out(64 << 10, '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(zeros.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FULL_FLUSH);
        out.resize(out.size() - zs.avail_out);
        return out;
    };
    std::string bomb = block();
    const std::string again = block();
    deflateEnd(&zs);
    for (size_t i = 1; i < mebibytes; ++i)
        bomb += again;
    return bomb;
}

// 2,000 text fields and 400,000 rows that hold no value.
std::string emptyRowsPacket() {
    std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int i = 0; i < 2000; ++i)
        xml += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"string\" WIDTH=\"20\"/>";
    xml += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (int r = 0; r < 400000; ++r)
        xml += "<ROW/>";
    return xml + "</ROWDATA></DATAPACKET>";
}

} // namespace

// Small compressed replies that would take gigabytes: each ends with its bound's message, and
// the memory the client takes on the way stays near the documented 1 GiB.
TEST_F(WebFaults, SmallRepliesThatWouldTakeGigabytesStayWithinTheBounds) {
    const std::string packet = compress(emptyRowsPacket());
    const std::string bomb = zeroBomb(4096); // 4 GiB inflated
    const struct {
        const char* what;
        const std::string& body;
        const char* message; // its start
    } cases[] = {
        {"2,000 fields x 400,000 empty rows", packet,
         "O pacote de dados passa do limite de 1073741824 bytes"},
        {"a stream that inflates to 4 GiB", bomb,
         "Os dados descompactados excedem o limite de 1073741824 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::printf("%s: %zu bytes compressed\n", c.what, c.body.size());
        RawServer server([&](int fd, const std::atomic<bool>&) {
            RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) +
                                    "\r\n\r\n" + c.body);
        });
        resetPeakResident();
        const long before = peakResidentKiB(); // the resident memory now
        const auto error = Execute(server.Url(), kMovements, true);
        const long peak = peakResidentKiB();
        std::printf("resident memory: %ld KiB before, peak %ld KiB during the exchange\n", before, peak);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind(c.message, 0), 0u) << *error;
        EXPECT_LT(peak - before, (1400L << 10) * kSanitizerShare / 2)
            << "KiB taken beyond the resident memory before";
        EXPECT_FALSE(query.Active());
        ExpectTheQueryStillWorks();
    }
}
