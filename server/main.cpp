// tv-webserver: the reference web server for the viewer's web-server mode.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

#include "FirebirdBackend.h"
#include "WebServer.h"
#include "platform/core/Exception.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: tv-webserver [--listen ADDR] [--port N] [--base PATH] [--module NAME]\n"
                 "                    [--format xml|binary] [--compression-level 1-9] [--threads N]\n"
                 "                    (--allow DATABASE)... | --allow-any  [--port-file FILE] [--quiet]\n"
                 "  Serves POST <base>/<module>/login and .../sql on ADDR (default 127.0.0.1).\n"
                 "  --port 0 (the default) picks a free port; the chosen one is printed and written\n"
                 "  to --port-file. Requests may only name the databases given with --allow.\n");
}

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
        else if (a == "--port-file")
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

    // Signals are taken by one thread with sigwait; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    TFirebirdBackend backend;
    TReferenceWebServer server(options, backend);
    try {
        server.Bind();
    } catch (const Exception& e) {
        std::fprintf(stderr, "tv-webserver: %s\n", e.what());
        return 1;
    }
    std::printf("tv-webserver listening on http://%s:%d%s/%s\n", options.ListenAddress.c_str(), server.Port(),
                options.BasePath.c_str(), options.Module.c_str());
    std::fflush(stdout);
    if (!portFile.empty()) {
        std::ofstream(portFile + ".tmp") << server.Port() << "\n";
        std::rename((portFile + ".tmp").c_str(), portFile.c_str());
    }
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.Stop();
    });
    server.Serve();
    // Serve returned: by a signal, or the socket failed; wake the waiter either way.
    // The waiter sits in sigwait for this signal (blocked everywhere else): it wakes, nothing ends.
    pthread_kill(waiter.native_handle(), SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
    std::printf("tv-webserver stopped\n");
    return 0;
}
