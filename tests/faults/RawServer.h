// A loopback TCP server for the fault tests that does what a sound web server never does: it
// reads each request and then plays a script on the raw socket (half a body, a body that never
// ends, silence). Optionally it listens without ever accepting. Every script is bounded in time.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/common/Loopback.h"

class RawServer {
public:
    // The script gets the connection after the request has been read, and whether the server is
    // stopping; the connection is closed when it returns.
    using Script = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    // accept false: the socket listens (the kernel completes the handshakes) but no connection
    // is ever taken, so nothing is ever read or answered.
    explicit RawServer(Script script, bool accept = true) : FScript(std::move(script)) {
        FListen = tvtest::ListenOnLoopback(0, 16, FPort);
        if (accept) FThread = std::thread([this] { serve(); });
    }
    ~RawServer() {
        FStopping = true;
        if (FThread.joinable()) FThread.join();
        ::close(FListen);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }

    // Writes all of the bytes unless the peer goes away; false then.
    static bool Send(int fd, const std::string& bytes) { return tvtest::SendAll(fd, bytes); }

private:
    void serve() {
        while (!FStopping) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0) continue;
            readRequest(fd);
            FScript(fd, FStopping);
            ::close(fd);
        }
    }
    // Reads the headers and as much body as Content-Length announces (at most five seconds).
    static void readRequest(int fd) {
        std::string in;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        size_t want = std::string::npos;
        while (std::chrono::steady_clock::now() < deadline) {
            if (want == std::string::npos) {
                const size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos) {
                    size_t length = 0;
                    const size_t at = in.find("Content-Length: ");
                    if (at != std::string::npos && at < end) length = std::stoul(in.substr(at + 16));
                    want = end + 4 + length;
                }
            }
            if (want != std::string::npos && in.size() >= want) return;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, static_cast<size_t>(n));
        }
    }

    Script FScript;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::thread FThread;
};
