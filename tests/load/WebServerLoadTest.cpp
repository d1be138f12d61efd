// The reference web server under load: fifty clients on loopback post the movement select at
// the same time, a bounded number of times each, half of them asking for a compressed reply.
// Every reply must be the very packet of a single quiet request; the throughput is printed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/http/HttpClient.h"
#include "platform/packet/DataPacketCodec.h"
#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"
#include "support/nginx/NginxFront.h"
#include "support/nginx/TestCertificates.h"
#include "support/webserver/ConcurrentPosts.h"
#include "support/webserver/WebServerProcess.h"

namespace {

constexpr int kClients = 50;
constexpr int kRequestsEach = 20;
constexpr int kRows = 400;
// A bound that only a stuck server reaches, far below the test's time-out: on a busy machine the
// thousand requests may take tens of seconds (the throughput is printed, not judged).
constexpr auto kTimeBudget = std::chrono::seconds(120);

const char* const kMovementSelect =
    "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL,         OPERACAO, ENDERECO, PROCESSO, "
    "USUARIO FROM MOV_PRODUTOS   WHERE (CODIGO = 15) AND (DATA BETWEEN '01/01/2024' AND '12/31/2024') "
    "ORDER BY DATA, HORA";

std::vector<demodb::Movement> movements() {
    std::vector<demodb::Movement> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({i + 1,
                        15,
                        {2024, 1 + i % 12, 1 + i % 28},
                        {i % 24, i % 60, (i * 7) % 60},
                        i - 200,
                        i * 3,
                        i * 3 + i - 200,
                        i % 2 ? "VEN" : "CMP",
                        "usu\xE1rio" + std::to_string(i % 7),
                        "10.0.0." + std::to_string(i % 250),
                        "processo n\xBA " + std::to_string(i) + " 'x'"});
    return rows;
}

std::vector<TFormField> fields(const std::string& db, bool compressed, const std::string& user = "SYSDBA",
                               const std::string& password = "") {
    return {{"z", compressed ? "true" : "false"},
            {"db", db},
            {"u", user},
            {"p", password},
            {"q", kMovementSelect}};
}

THttpClient client() {
    THttpClient c;
    c.ConnectTimeoutSeconds = 5;
    c.StallTimeoutSeconds = 5;
    return c;
}

} // namespace

std::unique_ptr<tvtest::TempDatabase> loadDatabase() {
    return std::make_unique<tvtest::TempDatabase>(std::vector<demodb::Product>{{15, "PARAFUSO", "CINZA",
                                                                                "PE\xC7"
                                                                                "A",
                                                                                15}},
                                                  movements());
}

void printRun(const char* what, const tvtest::TConcurrentPosts& run) {
    std::printf("%s: %d clients x %d requests of %d rows (half compressed): %.2f s, %.0f requests/s, "
                "%.1f MB/s on the wire\n",
                what, kClients, kRequestsEach, kRows, run.Seconds, run.Good / run.Seconds,
                static_cast<double>(run.Bytes) / 1e6 / run.Seconds);
}

void expectAllGood(const tvtest::TConcurrentPosts& run) {
    EXPECT_EQ(run.Good, kClients * kRequestsEach) << run.FirstProblem;
    EXPECT_EQ(run.Wrong, 0);
    EXPECT_EQ(run.Failed, 0);
    EXPECT_EQ(run.Late, 0) << "requests left undone when the time budget ran out";
}

TEST(WebServerLoad, FiftyConcurrentClientsAllGetTheSamePacket) {
    const auto database = loadDatabase();
    const tvtest::TempDatabase& db = *database;
    // The clients stand for desktops of their own: one address may open all of their connections.
    tvtest::WebServerProcess server({"--allow", db.path(), "--embedded-no-password-check", "--format", "xml",
                                     "--max-connections-per-address", "0"});
    const std::string url = server.url() + "/iokvwebserver.dll/sql";

    // The packet a single request gets when nothing else runs.
    THttpClient first = client();
    const std::string reference = first.Post(url, fields(db.path(), false));
    ASSERT_EQ(DecodeDataPacket(reference)->RowCount(), static_cast<uint32_t>(kRows));

    const tvtest::TConcurrentPosts run = tvtest::PostConcurrently(
        client, url, [&](bool compressed) { return fields(db.path(), compressed); }, reference, kClients,
        kRequestsEach, kTimeBudget);

    printRun("tv-webserver", run);
    RecordProperty("requests_per_second", std::to_string(static_cast<int>(run.Good / run.Seconds)));
    expectAllGood(run);

    // The server is still well: a last request gets the same packet, and it stops cleanly.
    EXPECT_EQ(first.Post(url, fields(db.path(), false)), reference);
    const int status = server.signalAndWait(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// The same load through deploy/nginx/tesvarin.conf over https, two instances behind it on the
// fixture's Firebird server: every reply is the very packet a single request gets from one
// instance directly.
TEST(WebServerLoad, FiftyClientsThroughNginxOverHttpsGetTheSamePacket) {
    TV_REQUIRE_FIREBIRD_SERVER();
    if (!tvtest::NginxFront::Available()) GTEST_SKIP() << "nginx is not installed";
    const auto& fb = tvtest::TestServer::instance();
    const auto database = loadDatabase();
    const std::string name = database->serverName();
    std::string dir = ::testing::TempDir() + "/tv-load-certs-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const tvtest::TTestCertificates certs = tvtest::MakeTestCertificates(dir);
    // Behind nginx every connection comes from its address: the limit per address is lifted.
    tvtest::WebServerProcess first(
        {"--allow", name, "--format", "xml", "--max-connections-per-address", "0"}),
        second({"--allow", name, "--format", "xml", "--max-connections-per-address", "0"});
    tvtest::NginxFront front({first.port(), second.port()}, certs.ServerCert, certs.ServerKey);
    auto request = [&](bool compressed) { return fields(name, compressed, fb.user(), fb.password()); };

    THttpClient direct = client();
    const std::string reference = direct.Post(first.url() + "/iokvwebserver.dll/sql", request(false));
    ASSERT_EQ(DecodeDataPacket(reference)->RowCount(), static_cast<uint32_t>(kRows));
    auto tlsClient = [&] {
        THttpClient c = client();
        c.CAFile = certs.CAFile;
        return c;
    };
    const tvtest::TConcurrentPosts run =
        tvtest::PostConcurrently(tlsClient, front.url() + "/iokvwebserver.dll/sql", request, reference,
                                 kClients, kRequestsEach, kTimeBudget);
    printRun("nginx (https) and two tv-webserver", run);
    expectAllGood(run);
    std::filesystem::remove_all(dir);
}
