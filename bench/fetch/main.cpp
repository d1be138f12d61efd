// bench-fetch-peers: times every fetch case on a database of one product made by the demo
// generator, each case in a fresh process (the whole process is timed, as a user would see it),
// and prints a markdown table with each case's ratio to the bare C++ API loop.
//   bench-fetch-peers [--rows N]... [--million] [--dir DIR] [--cases a,b,...] [--repeat R]
//   bench-fetch-peers --case NAME --db FILE --code C --date1 D --date2 D   (one case, in-process)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FetchCase.h"
#include "demodb/DemoDatabase.h"

using namespace fetchbench;

namespace {

// Goes both to the generator as the single product and to each child as --code; if the two
// differed, the statement would look for a product the database was not made for.
constexpr std::int32_t kCode = 7;

[[noreturn]] void usage(const std::string& message) {
    std::fprintf(
        stderr,
        "bench-fetch-peers: %s\n"
        "usage: bench-fetch-peers [--rows N]... [--million] [--dir DIR] [--cases a,b] [--repeat R]\n",
        message.c_str());
    std::exit(2);
}

// The child's side of the exchange. The "rows= payload= memory=" line on stdout is what timeChild
// parses, so the two formats must change together. A case that throws prints to stderr and exits
// with 1, which the parent reports as failed.
int runChild(const std::map<std::string, std::string>& opt) {
    const auto& cases = fetchCases();
    const auto it = std::find_if(cases.begin(), cases.end(),
                                 [&](const FetchCase& c) { return c.name == opt.at("case"); });
    if (it == cases.end()) usage("no case " + opt.at("case"));
    // main has already checked that these keys are present, so at() finds each of them.
    FetchArgs args{opt.at("db"), static_cast<std::int32_t>(std::stol(opt.at("code"))), opt.at("date1"),
                   opt.at("date2")};
    try {
        const FetchResult r = it->run(args);
        std::printf("rows=%lld payload=%lld memory=%lld\n", static_cast<long long>(r.rows),
                    static_cast<long long>(r.payloadBytes), static_cast<long long>(r.memoryBytes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", it->name.c_str(), e.what());
        return 1;
    }
    return 0;
}

// The default ok = false stands both for a failed run and, in main's "best", for no successful run
// so far.
struct Timing {
    bool ok = false;
    double seconds = 0;
    FetchResult result;
};

// Runs "self --case NAME ..." and times it from fork to exit.
Timing timeChild(const std::string& self, const std::string& name, const std::string& db,
                 const demodb::CivilDate& d1, const demodb::CivilDate& d2) {
    const std::vector<std::string> argv = {self,
                                           "--case",
                                           name,
                                           "--db",
                                           db,
                                           "--code",
                                           std::to_string(kCode),
                                           "--date1",
                                           demodb::toIsoText(d1),
                                           "--date2",
                                           demodb::toIsoText(d2)};
    int out[2];
    if (::pipe(out) != 0) return {};
    // Started before the fork, so process creation, program loading, connecting and exit all count
    // towards the case's time.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // The child keeps just the pipe's write end, as its stdout. If execv fails, _exit leaves
    // without flushing the stdio buffers copied from the parent, which would otherwise print
    // pending table lines twice; 127 then marks the run as failed.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // execv wants a null-terminated array of pointers. They point into argv's strings, which
        // stay alive in the child until its image is replaced.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(self.c_str(), args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    // Reads until end of file, which arrives only because the parent closed its own write end just
    // above. Draining the pipe before waitpid also keeps a child with much output from blocking on
    // a full pipe while the parent waits for it.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Timing t;
    // Taken after waitpid, so the time the child spends on freeing memory and shutting down is
    // included.
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    long long rows = -1, payload = -1, memory = -1;
    // Two matched fields are enough, so a line without the memory figure is accepted. With no such
    // line, as from isql, the result keeps its -1 defaults while ok still follows the exit status.
    if (std::sscanf(text.c_str(), "rows=%lld payload=%lld memory=%lld", &rows, &payload, &memory) >= 2) {
        t.result.rows = rows;
        t.result.payloadBytes = payload;
        t.result.memoryBytes = memory;
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> opt;
    std::vector<std::int64_t> sizes;
    int repeat = 1;
    std::string dir = (std::filesystem::temp_directory_path() / "tv-bench-fetch").string();
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps the loop's own index, so the value is consumed here and not read as the next
        // option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " wants a value");
            return argv[++i];
        };
        if (a == "--rows") {
            const long long n = std::atoll(next().c_str());
            // atoll gives 0 for text that is not a number, so this check rejects "abc" as well as
            // 0 and negatives.
            if (n <= 0) usage("--rows wants a positive number");
            sizes.push_back(n);
        } else if (a == "--million")
            sizes.push_back(1000000);
        else if (a == "--dir")
            dir = next();
        else if (a == "--repeat")
            repeat = std::max(1, std::atoi(next().c_str()));
        else if (a == "--cases") {
            std::stringstream ss(next());
            for (std::string c; std::getline(ss, c, ',');)
                only.push_back(c);
        } else if (a == "--case" || a == "--db" || a == "--code" || a == "--date1" || a == "--date2")
            opt[a.substr(2)] = next();
        else
            usage("unknown argument " + a);
    }
    if (opt.count("case")) {
        for (const char* k : {"db", "code", "date1", "date2"})
            if (!opt.count(k)) usage(std::string("--case wants --") + k);
        return runChild(opt);
    }
    if (sizes.empty()) sizes.push_back(100000);

    // A sorted copy, because registration order across translation units is not fixed by the
    // language. The order numbers put "bare" (10) ahead of "ours" (15) and the rest, and the ratio
    // column relies on that.
    std::vector<FetchCase> cases = fetchCases();
    std::sort(cases.begin(), cases.end(),
              [](const FetchCase& a, const FetchCase& b) { return a.order < b.order; });
    if (!only.empty())
        std::erase_if(cases, [&](const FetchCase& c) {
            // A name in --cases that matches no registered case selects nothing and raises no
            // error.
            return std::find(only.begin(), only.end(), c.name) == only.end();
        });
    // Resolved to a real path, so the children run this same binary however it was started.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::filesystem::create_directories(dir);

    for (const std::int64_t rows : sizes) {
        demodb::GeneratorOptions gen;
        gen.singleProduct = kCode;
        gen.movements = rows;
        // Built from the same options as the database, to supply the first and last dates that the
        // children query between.
        const demodb::DemoGenerator range(gen);
        const std::string db = dir + "/fetch-" + std::to_string(rows) + ".fdb";
        // An existing file is reused, and its name carries the row count alone. After a change to
        // the generator or its other options, old files in this directory have to be deleted for
        // the change to show.
        if (!std::filesystem::exists(db)) {
            std::fprintf(stderr, "making %s ...\n", db.c_str());
            demodb::writeDemoDatabase(db, gen, false);
        }
        std::printf("\n### Fetch of %lld movement rows, embedded (%s)\n\n", static_cast<long long>(rows),
                    db.c_str());
        std::printf("Each case runs in a fresh process; the whole process is timed (best of %d).\n\n",
                    repeat);
        std::printf("| case | rows | seconds | ratio to floor |\n|---|---:|---:|---:|\n");
        // Stays 0 until "bare" has succeeded. If that case is left out by --cases or fails, the
        // ratio column shows "-".
        double floor = 0;
        std::map<std::string, double> seconds; // by case name, for the RESULT lines
        std::map<std::string, FetchResult> results;
        // Set together from the last case that reports a payload, so the bytes and the row count
        // they are divided by belong to the same run.
        std::int64_t payload = -1, payloadRows = 0;
        std::vector<std::pair<std::string, FetchResult>> held;
        for (const FetchCase& c : cases) {
            Timing best;
            for (int r = 0; r < repeat; ++r) {
                Timing t = timeChild(self, c.name, db, range.firstDate(), range.lastDate());
                // Keeps the fastest successful run: 0.52, 0.48 and 0.50 s give 0.48. The minimum
                // is the run least disturbed by other work on the machine.
                if (t.ok && (!best.ok || t.seconds < best.seconds)) best = t;
                // A failure stops the repeats, but a success from an earlier repeat is still
                // reported.
                if (!t.ok) break;
            }
            if (!best.ok) {
                std::printf("| %s | - | failed | - |\n", c.description.c_str());
                continue;
            }
            // Matched by name, as are the lookups of "ours", "isql" and "qibase" below; renaming a
            // case without changing them drops its ratios.
            if (c.name == "bare") floor = best.seconds;
            seconds[c.name] = best.seconds;
            results[c.name] = best.result;
            if (best.result.payloadBytes >= 0) {
                payload = best.result.payloadBytes;
                payloadRows = best.result.rows;
            }
            if (best.result.memoryBytes >= 0) held.emplace_back(c.description, best.result);
            const std::string rowText =
                best.result.rows >= 0 ? std::to_string(best.result.rows) : "(not counted)";
            if (floor > 0)
                std::printf("| %s | %s | %.3f | %.2fx |\n", c.description.c_str(), rowText.c_str(),
                            best.seconds, best.seconds / floor);
            else
                std::printf("| %s | %s | %.3f | - |\n", c.description.c_str(), rowText.c_str(), best.seconds);
        }
        // Machine-readable lines for bench/run: case|ours|floor or peer|ratio|target.
        if (seconds.count("ours")) {
            // Ratios are our time over the other's, so smaller is better: 0.60 s against 0.50 s
            // gives 1.20, within "<= 1.3x". The lines go to stderr, which keeps the markdown on
            // stdout clear of them.
            const double ours = seconds["ours"];
            const struct {
                const char* name;
                const char* label;
                const char* target;
            } against[] = {{"bare", "bare C++ API loop", "<= 1.3x"},
                           {"isql", "isql-fb", "< 1x"},
                           {"qibase", "Qt QIBASE", "< 1x"}};
            for (const auto& a : against)
                if (seconds.count(a.name) && seconds[a.name] > 0)
                    std::fprintf(stderr, "RESULT|fetch %lld rows, direct path vs %s|%.3f s|%.3f s|%.2f|%s\n",
                                 static_cast<long long>(rows), a.label, ours, seconds[a.name],
                                 ours / seconds[a.name], a.target);
        }
        // The first two figures are per row and the ratio is total over total: 12,000,000 bytes
        // held for 100,000 rows is 120.0 B/row, and against a payload of 10,000,000 bytes the
        // ratio is 1.20.
        if (results.count("ours") && results["ours"].memoryBytes > 0 && payload > 0 && payloadRows > 0)
            std::fprintf(stderr,
                         "RESULT|memory held for %lld fetched rows, vs their raw payload|%.1f B/row|%.1f "
                         "B/row|%.2f|-\n",
                         static_cast<long long>(rows),
                         static_cast<double>(results["ours"].memoryBytes) /
                             static_cast<double>(results["ours"].rows),
                         static_cast<double>(payload) / static_cast<double>(payloadRows),
                         static_cast<double>(results["ours"].memoryBytes) / static_cast<double>(payload));
        if (payload >= 0 && payloadRows > 0)
            std::printf("\nRaw payload: %.1f bytes per row (DATE 4 + TIME 4 + 3 INTEGER 12 + the four texts' "
                        "lengths), %.1f MB in all.\n",
                        static_cast<double>(payload) / static_cast<double>(payloadRows),
                        static_cast<double>(payload) / 1e6);
        // Each entry is compared with the payload it reported itself, not with the shared one
        // above.
        for (const auto& [description, r] : held)
            if (r.rows > 0 && r.payloadBytes > 0)
                std::printf("Memory held by %s: %.1f bytes per row, %.2fx the raw payload.\n",
                            description.c_str(),
                            static_cast<double>(r.memoryBytes) / static_cast<double>(r.rows),
                            static_cast<double>(r.memoryBytes) / static_cast<double>(r.payloadBytes));
        // Shows the finished table before the next size starts, which may spend long on making its
        // database.
        std::fflush(stdout);
    }
    return 0;
}
