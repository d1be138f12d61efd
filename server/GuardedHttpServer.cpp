#include "GuardedHttpServer.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <unistd.h>

namespace {

thread_local THttpConnection* tCurrent = nullptr;
constexpr auto kDrainTime = std::chrono::milliseconds(300);
constexpr size_t kDrainBytes = 1u << 20;

} // namespace

THttpConnection* TGuardedHttpServer::Current() {
    return tCurrent;
}

bool TGuardedHttpServer::serve(THttpConnection& connection) {
    tCurrent = &connection;
    bool closed = false;
    bool ok = false;
    try {
        ok = process_request(connection, true, closed, nullptr);
    } catch (...) {
        ok = false;
    }
    tCurrent = nullptr;
    return ok;
}

namespace {

// After the reply: the client is told that nothing more comes, and what it still sends (a body
// the reply refused) is read and dropped for a moment, so that closing with unread input does
// not reset the connection before the client has read the reply.
void drainAndClose(int sock, bool drain) {
    ::shutdown(sock, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + kDrainTime;
    char buffer[16384];
    size_t drained = 0;
    while (drain && drained < kDrainBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        pollfd p{sock, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    ::close(sock);
}

} // namespace

bool TGuardedHttpServer::process_and_close_socket(socket_t sock) {
    THttpConnection connection(sock, FLimits);
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FStopping) {
            ::close(sock);
            return false;
        }
        FOpen.insert(&connection);
    }
    const bool ok = serve(connection);
    bool stopping;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FOpen.erase(&connection);
        stopping = FStopping;
    }
    drainAndClose(sock, !stopping && !connection.Expired());
    return ok;
}

void TGuardedHttpServer::ShutdownConnections() {
    std::lock_guard<std::mutex> guard(FLock);
    FStopping = true;
    for (THttpConnection* c : FOpen)
        c->Shutdown();
}

std::string TGuardedHttpServer::HandleRequestBytes(std::string request) {
    THttpConnection connection(std::move(request), FLimits);
    serve(connection);
    return connection.Output();
}
