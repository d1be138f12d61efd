// The reference web server under load: fifty clients on loopback post the movement select at
// the same time, a bounded number of times each, half of them asking for a compressed reply.
// Every reply must be the very packet of a single quiet request; the throughput is printed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/MemoryStream.h"
#include "platform/http/HttpClient.h"
#include "platform/packet/DataPacketCodec.h"
#include "support/firebird/TempDatabase.h"
#include "support/webserver/WebServerProcess.h"
#include "util/DecompressStream.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 50;
constexpr int kRequestsEach = 20;
constexpr int kRows = 400;
constexpr auto kTimeBudget = std::chrono::seconds(15);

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

std::vector<TFormField> fields(const std::string& db, bool compressed) {
    return {
        {"z", compressed ? "true" : "false"}, {"db", db}, {"u", "SYSDBA"}, {"p", ""}, {"q", kMovementSelect}};
}

THttpClient client() {
    THttpClient c;
    c.ConnectTimeoutSeconds = 5;
    c.StallTimeoutSeconds = 5;
    return c;
}

} // namespace

TEST(WebServerLoad, FiftyConcurrentClientsAllGetTheSamePacket) {
    tvtest::TempDatabase db({{15, "PARAFUSO", "CINZA",
                              "PE\xC7"
                              "A",
                              15}},
                            movements());
    tvtest::WebServerProcess server(
        {"--allow", db.path(), "--embedded-no-password-check", "--format", "xml"});
    const std::string url = server.url() + "/iokvwebserver.dll/sql";

    // The packet a single request gets when nothing else runs.
    THttpClient first = client();
    const std::string reference = first.Post(url, fields(db.path(), false));
    ASSERT_EQ(DecodeDataPacket(reference)->RowCount(), static_cast<uint32_t>(kRows));

    std::atomic<int> good{0}, wrong{0}, failed{0}, late{0};
    std::atomic<long long> bytes{0};
    std::mutex lock;
    std::string firstProblem;
    auto problem = [&](std::string what) {
        std::lock_guard<std::mutex> guard(lock);
        if (firstProblem.empty()) firstProblem = std::move(what);
    };
    const auto start = Clock::now();
    const auto deadline = start + kTimeBudget;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            THttpClient http = client();
            for (int i = 0; i < kRequestsEach; ++i) {
                if (Clock::now() >= deadline) {
                    late += kRequestsEach - i;
                    return;
                }
                const bool compressed = (c + i) % 2 == 0;
                try {
                    std::string reply = http.Post(url, fields(db.path(), compressed));
                    bytes += static_cast<long long>(reply.size());
                    if (compressed) {
                        TMemoryStream in, out;
                        in.Bytes() = std::move(reply);
                        in.SetPosition(0);
                        DecompressStream(in, out);
                        reply = std::move(out.Bytes());
                    }
                    if (reply == reference) {
                        ++good;
                    } else {
                        ++wrong;
                        problem("a reply differs from the reference packet (" + std::to_string(reply.size()) +
                                " bytes against " + std::to_string(reference.size()) + ")");
                    }
                } catch (const Exception& e) {
                    ++failed;
                    problem(e.Message());
                }
            }
        });
    for (auto& t : clients)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    const int total = kClients * kRequestsEach;
    std::printf(
        "tv-webserver: %d clients x %d requests of %d rows (half compressed): %.2f s, %.0f requests/s, "
        "%.1f MB/s on the wire\n",
        kClients, kRequestsEach, kRows, seconds, good / seconds, static_cast<double>(bytes) / 1e6 / seconds);
    RecordProperty("requests_per_second", std::to_string(static_cast<int>(good / seconds)));
    EXPECT_EQ(good.load(), total) << firstProblem;
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(late.load(), 0) << "requests left undone when the time budget ran out";

    // The server is still well: a last request gets the same packet, and it stops cleanly.
    EXPECT_EQ(first.Post(url, fields(db.path(), false)), reference);
    const int status = server.signalAndWait(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}
