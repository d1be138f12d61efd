#include "RawHttp.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tvtest {

std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit) {
    // One deadline for the whole reply, so bytes that trickle in cannot extend it.
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string out;
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                .count();
        pollfd p{fd, POLLIN, 0};
        // The test of left comes first because poll waits without end on a negative timeout.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string RawExchange(int port, const std::string& request, const char* source) {
    const int fd = ConnectLoopback(port, source);
    if (fd < 0) return {};
    SendAll(fd, request);
    std::string reply = ReadUntilClosed(fd);
    ::close(fd);
    return reply;
}

int StatusOf(const std::string& reply) {
    if (reply.compare(0, 5, "HTTP/") != 0) return 0;
    const size_t space = reply.find(' ');
    return space == std::string::npos ? 0 : std::atoi(reply.c_str() + space + 1);
}

// Each extra header must end in CR LF itself, as the blank line follows directly.
std::string FormPost(const std::string& path, const std::string& body, const std::string& extraHeaders) {
    return "POST " + path +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

} // namespace tvtest
