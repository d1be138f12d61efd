// A loopback TCP relay for the fault tests: it passes one connection through to a server and,
// once a given number of reply bytes has gone through, runs an action (killing the server) and
// then passes on whatever still comes until the server's side closes. Bounded in time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

class KillingRelay {
public:
    KillingRelay(int serverPort, size_t replyBytes, std::function<void()> action)
        : FServerPort(serverPort), FThreshold(replyBytes), FAction(std::move(action)) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t n = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 4);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &n);
        FPort = ntohs(a.sin_port);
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
    static sockaddr_in loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    static bool sendAll(int fd, const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    void relay() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int client = -1;
        while (client < 0 && !FStopping && std::chrono::steady_clock::now() < deadline) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) client = ::accept(FListen, nullptr, nullptr);
        }
        if (client < 0) return;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(FServerPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(server);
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
                    sendAll(server, buf, static_cast<size_t>(n));
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                // Before the threshold a few bytes at a time, so that it falls inside the body.
                const size_t room = FFired ? sizeof buf : std::min(sizeof buf, FThreshold + 1 - FForwarded);
                const ssize_t n = ::recv(server, buf, room, 0);
                if (n <= 0) break; // the server's side is gone
                if (!sendAll(client, buf, static_cast<size_t>(n))) break;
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
