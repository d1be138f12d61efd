/*
 * Carries one request and its reply over a socket or over strings in memory. On a socket, fill
 * loads FBuffer and read hands out slices of it; readWaitMs ties each wait to the request deadline
 * until RequestRead is called, and read counts header bytes until HeadersRead is called. write
 * puts in a stored reason phrase where the status line matches, then sends or collects the bytes.
 */
#include "HttpConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kReadAhead = 16u << 10;

int pollFor(int socket, short events, int ms) {
    pollfd p{socket, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        // A hang-up or error counts as ready, so that the recv or send that follows reports it.
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) ? 1 : r;
    }
}

// The address of one end of the socket: getpeername or getsockname.
template <class Name> void addressOf(int socket, Name name, std::string& ip, int& port) {
    // Cleared first, so every early return leaves an empty address and port 0.
    ip.clear();
    port = 0;
    if (socket < 0) return;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (name(socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

} // namespace

THttpConnection::THttpConnection(int socket, const TConnectionLimits& limits)
    : FLimits(limits), FSocket(socket), FStarted(Clock::now()) {
    // Taken at the start because getpeername can fail once the peer has disconnected.
    addressOf(socket, ::getpeername, FRemote, FRemotePort);
}

THttpConnection::THttpConnection(std::string request, const TConnectionLimits& limits)
    : FLimits(limits), FStarted(Clock::now()), FRemote("-"), FBuffer(std::move(request)), FInMemory(true) {}

void THttpConnection::SetReason(int status, std::string reason) {
    FReasonStatus = status;
    FReason = std::move(reason);
}

void THttpConnection::Shutdown() {
    // The descriptor is shut down but not closed: a thread blocked on it wakes up, and the number
    // cannot be reused while that thread still holds it.
    if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
}

int THttpConnection::readWaitMs() const {
    const auto io = FLimits.IoTimeout.count();
    if (FRequestRead) return static_cast<int>(io);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          FStarted + FLimits.RequestTimeout - Clock::now())
                          .count();
    // With the default limits, 3 s after the start 7000 ms are left and the wait is 5000; after 8
    // s it is the remaining 2000.
    if (left <= 0) return -1;
    return static_cast<int>(std::min<long long>(io, left));
}

bool THttpConnection::is_readable() const {
    if (FBufferPos < FBuffer.size() || FInMemory) return FBufferPos < FBuffer.size();
    const int wait = readWaitMs();
    return wait >= 0 && pollFor(FSocket, POLLIN, wait) > 0;
}

bool THttpConnection::is_writable() const {
    return FInMemory || pollFor(FSocket, POLLOUT, static_cast<int>(FLimits.IoTimeout.count())) > 0;
}

ssize_t THttpConnection::fill() {
    const int wait = readWaitMs();
    if (wait < 0) {
        FExpired = true;
        return -1;
    }
    if (pollFor(FSocket, POLLIN, wait) <= 0) {
        // The wait may have ended at the I/O limit or at the deadline; asking again tells which,
        // and only the deadline marks the connection as expired.
        if (readWaitMs() < 0) FExpired = true;
        return -1;
    }
    FBuffer.resize(kReadAhead);
    ssize_t n;
    do {
        n = ::recv(FSocket, FBuffer.data(), FBuffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    // After an end or error the buffer is left empty, so a later read goes to the socket again.
    FBuffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    FBufferPos = 0;
    return n;
}

ssize_t THttpConnection::read(char* ptr, size_t size) {
    // Once the header budget is used up, reading fails until HeadersRead is called.
    if (!FHeadersRead && FHeaderBytes >= FLimits.MaxHeaderBytes) return -1;
    if (FBufferPos == FBuffer.size()) {
        if (FInMemory) return 0;
        const ssize_t n = fill();
        if (n <= 0) return n;
    }
    size_t n = std::min(size, FBuffer.size() - FBufferPos);
    if (!FHeadersRead) {
        // Cannot wrap below zero, since the check at the top returned if the budget was spent.
        // With 65000 of 65536 bytes counted, at most 536 are handed out.
        n = std::min(n, FLimits.MaxHeaderBytes - FHeaderBytes);
        FHeaderBytes += n;
    }
    std::memcpy(ptr, FBuffer.data() + FBufferPos, n);
    FBufferPos += n;
    return static_cast<ssize_t>(n);
}

std::string THttpConnection::rewriteStatusLine(const char* ptr, size_t size) {
    std::string data(ptr, size);
    const std::string start = "HTTP/1.1 " + std::to_string(FReasonStatus) + " ";
    const size_t end = data.find("\r\n");
    // The status line must stand whole at the front of this write; otherwise the data passes
    // unchanged and the reason waits for a later one.
    if (data.compare(0, start.size(), start) != 0 || end == std::string::npos) return data;
    // Cleared so that the rest of the reply passes unaltered. With 503 and "Busy" stored,
    // "HTTP/1.1 503 Service Unavailable" becomes "HTTP/1.1 503 Busy".
    FReasonStatus = 0;
    return start + FReason + data.substr(end);
}

ssize_t THttpConnection::write(const char* ptr, size_t size) {
    // The caller counts what it handed over, whatever the status line became.
    const size_t asked = size;
    // Declared outside the branch because ptr may point into it until the last byte is sent.
    std::string rewritten;
    if (FReasonStatus != 0) {
        rewritten = rewriteStatusLine(ptr, size);
        ptr = rewritten.data();
        size = rewritten.size();
    }
    if (FInMemory) {
        FOutput.append(ptr, size);
        return static_cast<ssize_t>(asked);
    }
    while (size > 0) {
        if (pollFor(FSocket, POLLOUT, static_cast<int>(FLimits.IoTimeout.count())) <= 0) return -1;
        // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(FSocket, ptr, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        ptr += n;
        size -= static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(asked);
}

void THttpConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = FRemote;
    port = FRemotePort;
}

void THttpConnection::get_local_ip_and_port(std::string& ip, int& port) const {
    // A request in memory has socket -1, which gives an empty address and port 0.
    addressOf(FSocket, ::getsockname, ip, port);
}
