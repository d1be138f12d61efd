// tv-webserver: the reference web server for the viewer's web-server mode.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "FirebirdBackend.h"
#include "WebServer.h"
#include "platform/core/Cp1252.h"
#include "platform/core/Exception.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: tv-webserver [options] (--allow DATABASE)... | --allow-any\n"
                 "Serves POST <base>/<module>/login and .../sql of the viewer's web-server mode.\n"
                 "  --listen ADDR              address to listen on (default 127.0.0.1)\n"
                 "  --port N                   port; 0 (the default) picks a free one, printed and\n"
                 "                             written to --port-file FILE\n"
                 "  --base PATH, --module NAME the path before /login and /sql (default /iokvwebserver.dll)\n"
                 "  --format xml|binary        packet form of the replies (default xml)\n"
                 "  --compression-level 1-9    zlib level of compressed replies (default 1)\n"
                 "  --threads N                requests served at once (default 8)\n"
                 "  --allow DATABASE           a database requests may name (repeatable); a file name\n"
                 "                             is opened through the Firebird server of --firebird-server\n"
                 "  --allow-any                requests may name any database (a warning is printed)\n"
                 "  --firebird-server HOST[/PORT]  the Firebird server that opens database files and\n"
                 "                             checks each request's user and password (default localhost)\n"
                 "  --embedded-no-password-check  open database files with the embedded engine, which\n"
                 "                             checks NO password; only with a loopback --listen\n"
                 "  --read-write               run any statement; without it only what the database\n"
                 "                             prepares as a SELECT runs, in a read-only transaction\n"
                 "  --statement-timeout S      cancel a statement after S seconds (default 120; 0: never)\n"
                 "  --max-reply-bytes N        cancel a statement whose reply passes N bytes\n"
                 "                             (default 1073741824; 0: no limit)\n"
                 "                             A reply past its first MiB is sent while its rows are\n"
                 "                             read (XML: in chunks; binary: from a temporary file in\n"
                 "                             $TMPDIR, up to this many bytes of disk each, then with\n"
                 "                             its length)\n"
                 "  --max-request-bytes N      largest request body (default 16777216)\n"
                 "  --request-timeout S        a request (headers and body) must arrive whole within S\n"
                 "                             seconds of its connection's accept (default 10); else 408\n"
                 "  --max-connections N        connections open at once in all (default 2000; at most\n"
                 "                             the open-file limit less 256, which is raised to its\n"
                 "                             hard limit at start)\n"
                 "  --max-connections-per-address N  connections open at once from one client address\n"
                 "                             (default 32; 0: no limit). Past either limit a new\n"
                 "                             connection is answered 503 and closed, and the log says\n"
                 "                             which limit. Behind a proxy every connection comes from\n"
                 "                             the proxy's address: raise this to --max-connections\n"
                 "  --max-statements N         statements whose replies are on their way at once\n"
                 "                             (default 32; 0: no limit); past it a request gets 503\n"
                 "  --min-reply-rate B         a client must read a reply at B bytes a second or more\n"
                 "                             (default 32768; 0: no limit): each piece of at most\n"
                 "                             1 MiB must be taken within 5 s plus its size at that\n"
                 "                             rate, else the reply is cut and its statement cancelled\n"
                 "  --pool-size N              attachments kept open for each database, user and role\n"
                 "                             between requests (default 8; 0: attach for each request;\n"
                 "                             0 by default with --embedded-no-password-check, whose\n"
                 "                             open files no other process could open). A request\n"
                 "                             gets one only with the password that opened it\n"
                 "  --pool-idle S              detach a kept attachment idle for S seconds (default 60)\n"
                 "  --quiet                    no request log (one line a request on stderr otherwise)\n");
}

// Takes the whole string as a decimal number or fails, leaving out untouched. "10k" fails because
// end stops at the k, and an empty string fails on the first test.
bool parseSize(const char* s, size_t& out) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number look bad.
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (!*s || *end || *s == '-' || errno != 0) return false;
    out = static_cast<size_t>(v);
    return true;
}

// Needs no errno check: on overflow strtol returns the smallest or largest long, which lies
// outside the bounds that the callers here pass. With bounds 0 and 65535, "70000" is refused and
// out keeps its default.
bool parseInt(const char* s, int lo, int hi, int& out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TServerOptions options;
    TPoolSettings pool;
    bool poolSizeGiven = false;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tv-webserver: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--listen")
            options.ListenAddress = next();
        else if (a == "--port") {
            if (!parseInt(next(), 0, 65535, options.Port)) return usage(), 2;
        } else if (a == "--base")
            options.BasePath = next();
        else if (a == "--module")
            options.Module = next();
        else if (a == "--format") {
            std::string f = next();
            if (f == "xml")
                options.Format = TPacketFormat::Xml;
            else if (f == "binary")
                options.Format = TPacketFormat::Binary;
            else
                return usage(), 2;
        } else if (a == "--compression-level") {
            if (!parseInt(next(), 1, 9, options.CompressionLevel)) return usage(), 2;
        } else if (a == "--threads") {
            if (!parseInt(next(), 1, 256, options.Threads)) return usage(), 2;
        } else if (a == "--allow")
            options.AllowedDatabases.push_back(next());
        else if (a == "--allow-any")
            options.AllowAnyDatabase = true;
        else if (a == "--firebird-server")
            options.FirebirdServer = next();
        else if (a == "--embedded-no-password-check")
            options.EmbeddedWithoutPasswordCheck = true;
        else if (a == "--read-write")
            options.ReadWrite = true;
        else if (a == "--statement-timeout") {
            if (!parseInt(next(), 0, 86400 * 7, options.StatementTimeoutSeconds)) return usage(), 2;
        } else if (a == "--request-timeout") {
            if (!parseInt(next(), 1, 3600, options.RequestTimeoutSeconds)) return usage(), 2;
        } else if (a == "--max-reply-bytes") {
            if (!parseSize(next(), options.MaxReplyBytes)) return usage(), 2;
        } else if (a == "--max-connections") {
            if (!parseSize(next(), options.MaxConnections) || options.MaxConnections == 0) return usage(), 2;
        } else if (a == "--max-connections-per-address") {
            if (!parseSize(next(), options.MaxConnectionsPerAddress)) return usage(), 2;
        } else if (a == "--max-statements") {
            if (!parseSize(next(), options.MaxStatements)) return usage(), 2;
        } else if (a == "--min-reply-rate") {
            if (!parseSize(next(), options.MinReplyRate)) return usage(), 2;
        } else if (a == "--max-request-bytes") {
            if (!parseSize(next(), options.MaxRequestBytes) || options.MaxRequestBytes == 0)
                return usage(), 2;
        } else if (a == "--pool-size") {
            int n = 0;
            if (!parseInt(next(), 0, 1024, n)) return usage(), 2;
            pool.MaxIdlePerKey = static_cast<size_t>(n);
            poolSizeGiven = true;
        } else if (a == "--pool-idle") {
            int seconds = 0;
            if (!parseInt(next(), 1, 86400, seconds)) return usage(), 2;
            pool.Idle = std::chrono::seconds(seconds);
        } else if (a == "--port-file")
            portFile = next();
        else if (a == "--quiet")
            options.LogRequests = false;
        else if (a == "--help" || a == "-h")
            return usage(), 0;
        else {
            std::fprintf(stderr, "tv-webserver: unknown option %s\n", a.c_str());
            return usage(), 2;
        }
    }
    if (!options.BasePath.empty() && options.BasePath.back() == '/') options.BasePath.pop_back();
    if (options.FirebirdServer.empty() || options.FirebirdServer.find(':') != std::string::npos) {
        std::fprintf(stderr, "tv-webserver: --firebird-server takes HOST or HOST/PORT\n");
        return 2;
    }
    if (options.AllowAnyDatabase)
        std::fprintf(stderr,
                     "tv-webserver: warning: --allow-any lets a request open any database file that %s "
                     "can read\n",
                     options.EmbeddedWithoutPasswordCheck ? "this program" : "the Firebird server");
    if (options.EmbeddedWithoutPasswordCheck)
        std::fprintf(stderr, "tv-webserver: warning: database files are opened by the embedded engine, which "
                             "checks no password\n");

    // Every connection takes a file descriptor: the soft limit goes up to the hard one, and the
    // connections stay below it, with room for the databases, reply spools and the listener.
    constexpr rlim_t kReservedFiles = 256;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &files);
            ::getrlimit(RLIMIT_NOFILE, &files);
        }
        const rlim_t room =
            files.rlim_cur > 2 * kReservedFiles ? files.rlim_cur - kReservedFiles : kReservedFiles;
        if (files.rlim_cur != RLIM_INFINITY && options.MaxConnections > room) {
            std::fprintf(stderr, "tv-webserver: warning: %zu connections at most (open-file limit %llu)\n",
                         static_cast<size_t>(room), static_cast<unsigned long long>(files.rlim_cur));
            options.MaxConnections = static_cast<size_t>(room);
        }
    }

    // Signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The embedded engine holds a file it has open for this process alone.
    if (options.EmbeddedWithoutPasswordCheck && !poolSizeGiven) pool.MaxIdlePerKey = 0;
    TFirebirdBackend backend(pool);
    TReferenceWebServer server(options, backend);
    try {
        server.Bind();
    } catch (const Exception& e) {
        // The log is UTF-8; the system's texts are Windows-1252.
        std::fprintf(stderr, "tv-webserver: %s\n", cp1252::toUtf8(e.Message()).c_str());
        return 1;
    }
    std::printf("tv-webserver listening on http://%s:%d%s/%s\n", options.ListenAddress.c_str(), server.Port(),
                options.BasePath.c_str(), options.Module.c_str());
    std::fflush(stdout);
    if (!portFile.empty()) {
        std::ofstream(portFile + ".tmp") << server.Port() << "\n";
        std::rename((portFile + ".tmp").c_str(), portFile.c_str());
    }
    std::atomic<bool> served{false};
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // Statements are cancelled and connections ended; should anything still hold on, the
        // program ends anyway, a few seconds after the signal.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
        while (!served) {
            server.Stop();
            if (std::chrono::steady_clock::now() >= giveUp) {
                std::fprintf(stderr, "tv-webserver: requests still running; exiting without them\n");
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    server.Serve();
    served = true;
    // Serve returned: by a signal, or the socket failed; wake the waiter either way.
    // The waiter sits in sigwait for this signal (blocked everywhere else): it wakes, nothing ends.
    pthread_kill(waiter.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
    std::printf("tv-webserver stopped\n");
    return 0;
}
