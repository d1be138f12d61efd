// bench_web [--full] [--rows N]... [--dir DIR]: loads the movement rows of one product through
// the web path (the reference web server in this process, on loopback) in each packet form, and
// through the direct path, and prints the times side by side with the web/direct ratio.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FirebirdBackend.h"
#include "WebServer.h"
#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "demodb/DemoDatabase.h"
#include "platform/core/Exception.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/MessageBox.h"
#include "support/BenchComponents.h"
#include "viewer/query/MovementStatements.h"

namespace {

// Used both to generate the database and as the query parameter, so the load asks for the product
// that was generated.
constexpr int32_t kCode = 7;

// The server sits on the heap, so the pointer its thread holds stays valid when this struct is
// moved. The thread must be joined before the struct is destroyed, because destroying a joinable
// std::thread terminates the process.
struct Served {
    std::unique_ptr<TReferenceWebServer> server;
    std::thread thread;
    int port = 0;
};

Served serve(TFirebirdBackend& backend, const std::string& db, TPacketFormat format) {
    TServerOptions o;
    o.AllowedDatabases = {db};
    o.EmbeddedWithoutPasswordCheck = true; // the bench database is opened in-process as SYSDBA
    o.Format = format;
    o.LogRequests = false;
    Served s;
    s.server = std::make_unique<TReferenceWebServer>(o, backend);
    // Bind comes before the thread starts, so the port is already known when the caller builds its
    // URL.
    s.port = s.server->Bind();
    s.thread = std::thread([srv = s.server.get()] { srv->Serve(); });
    return s;
}

// One Consultar-like load; returns seconds and the rows loaded.
double load(const std::string& db, const std::string& url, bool compressed, uint32_t& rows) {
    benchsupport::TBenchComponents components(db);
    components.Database.Params.Add("password="); // as the window passes the host's empty password
    auto& props = components.Database.LumoMultiTierProps();
    props.Active = !url.empty();
    props.URL = url;
    props.Compressed = compressed;
    TLumoIBQuery& query = components.Query;
    auto start = std::chrono::steady_clock::now();
    components.Consultar(kCode, EncodeDate(1990, 1, 1), EncodeDate(2100, 1, 1));
    query.First();
    query.Last();
    rows = static_cast<uint32_t>(query.RecordCount());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows as one exchange of the client with the server: seconds until the first byte of
// the reply body, and until its last.
std::pair<double, double> firstByte(const std::string& db, const std::string& url, bool compressed) {
    const std::string sql =
        "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, ENDERECO, "
        "PROCESSO, USUARIO FROM MOV_PRODUTOS WHERE (CODIGO = " +
        std::to_string(kCode) + ") AND (DATA BETWEEN '1990-01-01' AND '2100-01-01') ORDER BY DATA, HORA";
    THttpClient http;
    const auto start = std::chrono::steady_clock::now();
    double first = -1;
    size_t bytes = 0;
    http.Post(url + "/iokvwebserver.dll/sql",
              {{"z", compressed ? "true" : "false"}, {"db", db}, {"u", "SYSDBA"}, {"p", ""}, {"q", sql}},
              [&](std::string_view piece) {
                  if (first < 0)
                      first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                  bytes += piece.size();
              });
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bytes < (1u << 20)) throw Exception("the reply was smaller than the first MiB");
    return {first, whole};
}

// The key carries its colon and must start the line. For "VmHWM:" and a line reading "VmHWM:
// 2048 kB", atol skips the blanks, stops at the unit and gives 2048. A key that is not found gives
// -1.
long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The memory one web load takes in the client: run in a child process (the server's threads stay
// in the parent), the peak resident memory during the load above what it was before, and the
// loaded dataset's own size. Both in bytes; {-1, -1} when the child failed.
std::pair<double, double> clientMemory(const std::string& db, const std::string& url, bool compressed) {
    int fds[2];
    if (pipe(fds) != 0) return {-1, -1};
    // If fork fails, the code below runs with nobody writing to the pipe, so the read finds its
    // end and the result stays {-1, -1}.
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        double result[2] = {-1, -1};
        try {
            TLumoIBDatabase database("AIBOKV");
            database.UseRegProps = false;
            database.DatabaseName = db;
            database.Params.Add("user_name=SYSDBA");
            auto& props = database.LumoMultiTierProps();
            props.Active = true;
            props.URL = url;
            props.Compressed = compressed;
            TLumoIBQuery query("Qry_Consulta");
            query.Database = &database;
            query.SQL().SetText(kMovementStatement);
            query.ParamByName("xCodigo").SetAsInteger(kCode);
            query.ParamByName("xData1").SetAsDateTime(EncodeDate(1990, 1, 1));
            query.ParamByName("xData2").SetAsDateTime(EncodeDate(2100, 1, 1));
            // Heap pages freed by the loads before the fork would be reused unseen: give them
            // back first, so that what the load takes shows in the peak.
            malloc_trim(0);
            // Writing 5 resets the peak (VmHWM) to the current resident size; otherwise an
            // earlier, higher peak could hide the load's growth. The temporary stream is closed at
            // the end of the statement, so the reset is done before the next reading.
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = statusKiB("VmHWM:");
            query.Execute();
            const long peak = statusKiB("VmHWM:");
            // Readings are in KiB: 50,000 before and 80,000 at the peak give 30,000 * 1024 =
            // 30,720,000 bytes. An exception in Execute skips this, leaving both results at -1.
            result[0] = double(peak - before) * 1024;
            result[1] = query.Packet() ? double(query.Packet()->MemoryBytes()) : -1;
        } catch (const Exception&) {
        }
        // The two doubles fit in the pipe's buffer, so the child can finish before the parent
        // reads. It leaves through _exit because a normal exit would flush its copy of the
        // parent's buffered output and print it twice.
        if (write(fds[1], result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    // The parent must drop its own write end, or the read below would wait forever if the child
    // died without writing.
    close(fds[1]);
    double result[2] = {-1, -1};
    if (read(fds[0], result, sizeof result) != sizeof result) result[0] = result[1] = -1;
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {result[0], result[1]};
}

// Gives the shortest of the runs in whatever unit f returns. With repeat below 1 it would return
// the starting 1e100, which main prevents by raising the option to at least 1.
double best(int repeat, const std::function<double()>& f) {
    double b = 1e100;
    for (int i = 0; i < repeat; ++i)
        b = std::min(b, f());
    return b;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes;
    std::string dir = "/tmp/tv-bench-web";
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--full")
            sizes = {100000, 1000000};
        else if (a == "--rows" && i + 1 < argc)
            sizes.push_back(std::atoll(argv[++i]));
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_web [--full] [--rows N]... [--dir DIR] [--repeat N]\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {100000};
    RecordingMessageBoxes boxes; // a failing exchange reports in a box: count it, never block
    ScopedMessageBoxes scope(boxes);
    TFirebirdBackend backend;
    std::printf("| rows | path | seconds | ratio to direct | target |\n|---:|---|---:|---:|---|\n");
    try {
        for (int64_t n : sizes) {
            demodb::GeneratorOptions gen;
            gen.singleProduct = kCode;
            gen.movements = n;
            std::filesystem::create_directories(dir);
            const std::string db = dir + "/web-" + std::to_string(n) + ".fdb";
            if (!std::filesystem::exists(db)) {
                std::fprintf(stderr, "making %s ...\n", db.c_str());
                demodb::writeDemoDatabase(db, gen, false);
            }
            uint32_t rows = 0;
            double direct = best(repeat, [&] { return load(db, "", false, rows); });
            std::printf("| %lld | direct | %.3f | 1.00x | |\n", static_cast<long long>(rows), direct);
            struct Case {
                const char* name;
                TPacketFormat format;
                bool compressed;
            } cases[] = {{"web, XML", TPacketFormat::Xml, false},
                         {"web, binary", TPacketFormat::Binary, false},
                         {"web, compressed XML", TPacketFormat::Xml, true}};
            for (const auto& c : cases) {
                Served s = serve(backend, db, c.format);
                std::string url = "http://127.0.0.1:" + std::to_string(s.port);
                uint32_t webRows = 0;
                double t = best(repeat, [&] { return load(db, url, c.compressed, webRows); });
                std::pair<double, double> first{1e100, 1e100};
                for (int i = 0; i < repeat; ++i)
                    first = std::min(first, firstByte(db, url, c.compressed));
                const auto [peak, dataset] =
                    n >= 1000000 ? clientMemory(db, url, c.compressed) : std::pair<double, double>{0, 0};
                s.server->Stop();
                s.thread.join();
                if (webRows != rows) {
                    std::fprintf(stderr, "%s loaded %u rows, the direct path %u\n", c.name, webRows, rows);
                    return 1;
                }
                std::printf("| %u | %s | %.3f | %.2fx | <= 1.5x |\n", rows, c.name, t, t / direct);
                std::fprintf(stderr, "RESULT|web path %s, %u rows|%.3f s|%.3f s (direct)|%.2f|<= 1.5x\n",
                             c.name, rows, t, direct, t / direct);
                // A binary reply past its first MiB is spooled to its end before its first byte.
                std::printf("| %u | %s, first byte of the reply | %.3f s | %.2fx of the whole exchange (%.3f "
                            "s) | |\n",
                            rows, c.name, first.first, first.first / first.second, first.second);
                std::fprintf(stderr,
                             "RESULT|web path %s, first byte of the reply, %u rows|%.3f s|%.3f s (whole "
                             "exchange)|%.2f|\n",
                             c.name, rows, first.first, first.second, first.first / first.second);
                if (dataset > 0) {
                    std::printf("| %u | %s, client peak memory | %.1f MB | %.2fx of the dataset (%.1f MB) | "
                                "<= 1.5x |\n",
                                rows, c.name, peak / 1e6, peak / dataset, dataset / 1e6);
                    std::fprintf(stderr,
                                 "RESULT|web path %s, client peak memory, %u rows|%.1f MB|%.1f MB (loaded "
                                 "dataset)|%.2f|<= 1.5x\n",
                                 c.name, rows, peak / 1e6, dataset / 1e6, peak / dataset);
                }
            }
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "bench_web: %s\n", e.what());
        return 1;
    }
    if (!boxes.Boxes.empty()) {
        std::fprintf(stderr, "bench_web: the exchange reported: %s\n", boxes.Boxes.front().Text.c_str());
        return 1;
    }
    return 0;
}
