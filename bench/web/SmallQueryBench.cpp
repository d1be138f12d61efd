// bench_web_small [--dir DIR] [--seconds S]: the small query of everyday use (one product's
// movements of the demo database, about fifty rows) through the reference web server in this
// process, in front of a private Firebird server, as by default: one client's time per request
// against the same statement on one open attachment (and, beside it, the server's answer in
// process without HTTP, and an exchange that reaches no database), then eight clients at once
// (requests a second and the 99th percentile of their times).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "FirebirdBackend.h"
#include "WebServer.h"
#include "demodb/DemoDatabase.h"
#include "demodb/FbDatabase.h"
#include "platform/core/Exception.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "platform/firebird/IBTransaction.h"
#include "platform/http/FormBody.h"
#include "platform/http/HttpClient.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

using Clock = std::chrono::steady_clock;

// The private Firebird server of scripts/lib/firebird-server, for the run of this program.
class FirebirdServer {
public:
    explicit FirebirdServer(std::string dir) : FDir(std::move(dir)) {
        if (!run("start")) throw Exception("the Firebird server did not start");
        std::ifstream env(FDir + "/server.env");
        for (std::string line; std::getline(env, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) FEnv[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    ~FirebirdServer() { run("stop"); }
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;
    std::string get(const std::string& key) const {
        auto it = FEnv.find(key);
        return it == FEnv.end() ? std::string() : it->second;
    }

private:
    bool run(const char* what) const {
        const std::string cmd = std::string(TV_SOURCE_DIR "/scripts/lib/firebird-server ") + what + " '" +
                                FDir + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    std::string FDir;
    std::map<std::string, std::string> FEnv;
};

// The demo database's product whose movements are nearest fifty-six.
int32_t smallProduct(const demodb::DemoGenerator& gen) {
    size_t best = 0;
    for (size_t i = 0; i < gen.products().size(); ++i)
        if (std::llabs(gen.movementCounts()[i] - 56) < std::llabs(gen.movementCounts()[best] - 56)) best = i;
    return gen.products()[best].codigo;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = "/tmp/tv-bench-web";
    double seconds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(0.5, std::atof(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_web_small [--dir DIR] [--seconds S]\n");
            return 2;
        }
    }
    try {
        std::filesystem::create_directories(dir);
        const demodb::GeneratorOptions options;
        const demodb::DemoGenerator gen(options);
        const int32_t code = smallProduct(gen);
        const std::string db = std::filesystem::absolute(dir + "/web-small.fdb").string();
        if (!std::filesystem::exists(db)) {
            std::fprintf(stderr, "making %s ...\n", db.c_str());
            demodb::writeDemoDatabase(db, options, false);
            demodb::FbDatabase owner = demodb::FbDatabase::attach(db);
            for (const char* table : {"PRODUTOS", "MOV_PRODUTOS"})
                owner.execute(std::string("GRANT SELECT ON ") + table + " TO PUBLIC");
        }
        FirebirdServer fb(dir + "/fbserver");
        const std::string host = fb.get("FB_TEST_HOST"), user = fb.get("FB_TEST_USER"),
                          password = fb.get("FB_TEST_PASSWORD");
        const std::string sql = "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, "
                                "ENDERECO, PROCESSO, USUARIO FROM MOV_PRODUTOS WHERE (CODIGO = " +
                                std::to_string(code) +
                                ") AND (DATA BETWEEN '1990-01-01' AND '2100-01-01') ORDER BY DATA, HORA";

        // The floor: the statement on one attachment kept open, a read-only transaction each time.
        TIBDatabase direct;
        direct.DatabaseName = host + ":" + db;
        direct.Params.Add("user_name=" + user);
        direct.Params.Add("password=" + password);
        direct.SetConnected(true);
        uint32_t rows = 0;
        auto once = [&] {
            TIBTransaction transaction;
            transaction.ReadOnly = true;
            transaction.SetDefaultDatabase(&direct);
            transaction.StartTransaction();
            TIBDirectDataSet statement;
            statement.Database = &direct;
            statement.Transaction = &transaction;
            statement.SQL = sql;
            statement.Open();
            rows = statement.Packet()->RowCount();
            transaction.Commit();
        };
        auto perRequest = [&](const std::function<void()>& f) {
            for (int i = 0; i < 20; ++i)
                f(); // warm
            int n = 0;
            const auto start = Clock::now();
            double elapsed = 0;
            while (elapsed < seconds / 2) {
                f();
                ++n;
                elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            }
            return elapsed / n;
        };
        const double floor = perRequest(once);
        direct.SetConnected(false);

        // The server with attachments kept between requests (as by default), and attaching for
        // each request (--pool-size 0), side by side.
        struct TServed {
            double PerRequest = 0, Rate = 0, P99 = 0;
            // Where one client's time goes: the server's own answer in this process, without
            // HTTP, and an exchange that reaches no database (a login to one not served).
            double InProcess = 0, Exchange = 0;
        };
        auto serve = [&](size_t poolSize) {
            TServerOptions o;
            o.AllowedDatabases = {db};
            o.FirebirdServer = host;
            o.Format = TPacketFormat::Xml;
            o.LogRequests = false;
            TPoolSettings pool;
            pool.MaxIdlePerKey = poolSize;
            TFirebirdBackend backend(pool);
            TReferenceWebServer server(o, backend);
            const int port = server.Bind();
            std::thread serving([&] { server.Serve(); });
            const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/iokvwebserver.dll/sql";
            const std::vector<TFormField> fields = {
                {"z", "false"}, {"db", db}, {"u", user}, {"p", password}, {"q", sql}};
            auto post = [&](THttpClient& http) {
                return DecodeDataPacket(http.Post(url, fields))->RowCount();
            };
            TServed result;
            uint32_t webRows = 0;
            THttpClient one;
            result.PerRequest = perRequest([&] { webRows = post(one); });
            const std::string body = EncodeFormBody(fields);
            result.InProcess = perRequest([&] {
                if (DecodeDataPacket(server.HandleSql(body).Body)->RowCount() != rows)
                    throw Exception("the server's answer in process lost rows");
            });
            const std::string login = "http://127.0.0.1:" + std::to_string(port) + "/iokvwebserver.dll/login";
            result.Exchange = perRequest([&] {
                one.Post(login, {{"db", "/not-served.fdb"}, {"u", "a"}, {"p", "b"}});
            });
            if (webRows != rows)
                throw Exception("the web path loaded " + std::to_string(webRows) + " rows, not " +
                                std::to_string(rows));
            // Eight clients for the time given, each posting one request after the other.
            constexpr int kClients = 8;
            std::vector<std::vector<double>> times(kClients);
            std::atomic<int> failed{0};
            const auto until = Clock::now() + std::chrono::duration<double>(seconds);
            std::vector<std::thread> clients;
            for (int c = 0; c < kClients; ++c)
                clients.emplace_back([&, c] {
                    THttpClient http;
                    while (Clock::now() < until) {
                        const auto t0 = Clock::now();
                        try {
                            if (post(http) != rows) ++failed;
                        } catch (const Exception&) {
                            ++failed;
                        }
                        times[size_t(c)].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
                    }
                });
            for (auto& t : clients)
                t.join();
            server.Stop();
            serving.join();
            std::vector<double> all;
            for (const auto& t : times)
                all.insert(all.end(), t.begin(), t.end());
            if (failed > 0)
                throw Exception(std::to_string(failed.load()) + " requests of eight clients failed");
            result.Rate = double(all.size()) / seconds;
            result.P99 = percentile(all, 0.99);
            return result;
        };
        const TServed pooled = serve(TPoolSettings{}.MaxIdlePerKey), unpooled = serve(0);

        std::printf("| case | ours | floor | ratio | target |\n|---|---:|---:|---:|---|\n");
        for (const auto& [name, r] :
             {std::pair{"pooled attachments", pooled}, std::pair{"attaching for each request", unpooled}}) {
            std::printf("| %u rows, one client, per request, %s | %.2f ms | %.2f ms (open attachment) | "
                        "%.2fx | <= 2x |\n",
                        rows, name, r.PerRequest * 1e3, floor * 1e3, r.PerRequest / floor);
            if (r.PerRequest == pooled.PerRequest) {
                std::printf("| %u rows, one client, the server's answer in process (no HTTP), %s | %.2f ms | "
                            "%.2f ms (open attachment) | %.2fx | - |\n",
                            rows, name, r.InProcess * 1e3, floor * 1e3, r.InProcess / floor);
                std::printf("| one client, an exchange that reaches no database | %.2f ms | - | - | - |\n",
                            r.Exchange * 1e3);
                std::fprintf(stderr,
                             "RESULT|web server small query (%u rows), the server's answer in process (no "
                             "HTTP), %s|%.2f ms|%.2f ms (one open attachment)|%.2f|-\n",
                             rows, name, r.InProcess * 1e3, floor * 1e3, r.InProcess / floor);
                std::fprintf(
                    stderr,
                    "RESULT|web server, one client, an exchange that reaches no database|%.2f ms|%.2f ms "
                    "(one open attachment, 56 rows)|%.2f|-\n",
                    r.Exchange * 1e3, floor * 1e3, r.Exchange / floor);
            }
            std::printf(
                "| %u rows, eight clients, %s | %.0f requests/s, p99 %.1f ms | %.0f requests/s (1 thread, "
                "open attachment) | %.2fx | - |\n",
                rows, name, r.Rate, r.P99 * 1e3, 1 / floor, r.Rate * floor);
            std::fprintf(
                stderr,
                "RESULT|web server small query (%u rows), one client, per request, %s|%.2f ms|%.2f ms "
                "(one open attachment)|%.2f|%s\n",
                rows, name, r.PerRequest * 1e3, floor * 1e3, r.PerRequest / floor,
                r.PerRequest == pooled.PerRequest ? "<= 2x" : "-");
            std::fprintf(
                stderr,
                "RESULT|web server small query (%u rows), eight clients, %s, p99 %.1f ms|%.0f req/s|%.0f "
                "req/s (open attachment, one thread)|%.2f|-\n",
                rows, name, r.P99 * 1e3, r.Rate, 1 / floor, floor * r.Rate);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_web_small: %s\n", e.what());
        return 1;
    }
    return 0;
}
