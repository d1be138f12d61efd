// A loopback TCP relay for the fault tests: it passes one connection through to a server and,
// once a given number of reply bytes has gone through, runs an action (killing the server) and
// then passes on whatever still comes until the server's side closes. Bounded in time (two
// minutes: the server may take long before its first byte on a loaded machine).
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "support/common/Loopback.h"

class KillingRelay {
public:
    KillingRelay(int serverPort, size_t replyBytes, std::function<void()> action)
        : FServerPort(serverPort), FThreshold(replyBytes), FAction(std::move(action)) {
        FListen = tvtest::ListenOnLoopback(0, 4, FPort);
        FThread = std::thread([this] { relay(); });
    }
    ~KillingRelay() {
        FStopping = true;
        FThread.join();
        ::close(FListen);
    }
    KillingRelay(const KillingRelay&) = delete;
    KillingRelay& operator=(const KillingRelay&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    // Whether the action ran, and how many reply bytes reached the client in all.
    bool Fired() const { return FFired; }
    size_t Forwarded() const { return FForwarded; }

private:
    void relay() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        int client = -1;
        while (client < 0 && !FStopping && std::chrono::steady_clock::now() < deadline) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) client = ::accept(FListen, nullptr, nullptr);
        }
        if (client < 0) return;
        const int server = tvtest::ConnectLoopback(FServerPort);
        if (server < 0) {
            ::close(client);
            return;
        }
        char buf[16384];
        bool clientOpen = true;
        while (!FStopping && std::chrono::steady_clock::now() < deadline) {
            pollfd p[2] = {{server, POLLIN, 0}, {client, static_cast<short>(clientOpen ? POLLIN : 0), 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    clientOpen = false;
                else
                    tvtest::SendAll(server, std::string_view(buf, static_cast<size_t>(n)));
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                // Before the threshold a few bytes at a time, so that it falls inside the body.
                const size_t room = FFired ? sizeof buf : std::min(sizeof buf, FThreshold + 1 - FForwarded);
                const ssize_t n = ::recv(server, buf, room, 0);
                if (n <= 0) break; // the server's side is gone
                if (!tvtest::SendAll(client, std::string_view(buf, static_cast<size_t>(n)))) break;
                FForwarded += static_cast<size_t>(n);
                if (!FFired && FForwarded > FThreshold) {
                    FFired = true;
                    FAction();
                }
            }
        }
        ::close(server);
        ::close(client);
    }

    int FServerPort;
    size_t FThreshold;
    std::function<void()> FAction;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FFired{false};
    std::atomic<size_t> FForwarded{0};
    std::thread FThread;
};
