/*
 * Runs Xvfb as a child process and learns its display number from a pipe. The constructor forks,
 * closes its own copy of the write end and reads until a newline, the end of the pipe or the
 * deadline. Closing that copy matters: otherwise the end of the pipe would never show when the
 * child dies early. FPid is positive only while there is a child to stop and reap.
 */
#include "support/x11/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace tvtest {
namespace {

using Clock = std::chrono::steady_clock;

// Polls every 10 ms and reaps the child. Also true when waitpid fails for a reason other than an
// interruption, such as no such child, since waiting longer would not help.
bool waitUntil(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

XvfbServer::XvfbServer() {
    int fds[2];
    // Both ends close on exec, so the child passes on a duplicate, which does not carry that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    FPid = ::fork();
    if (FPid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (FPid == 0) {
        // The write end is the one descriptor the server inherits besides the standard ones.
        const int out = ::dup(fds[1]);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        const std::string fd = std::to_string(out);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    bool complete = false;
    while (!complete && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // The short timeout brings the loop back to its deadline check while the server is silent.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the server went away before it wrote its display
        // The number may arrive in pieces: "10" and then "3\n" give "103". Only the newline proves
        // that it is whole.
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n')
                complete = true;
            else if (!complete)
                number += buffer[i];
        }
    }
    ::close(fds[0]);
    if (!complete || number.empty()) {
        // The destructor does not run after a throw here, so the child must be stopped first.
        stop();
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    FDisplay = ":" + number;
}

XvfbServer::~XvfbServer() {
    stop();
}

void XvfbServer::stop() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    if (!waitUntil(FPid, Clock::now() + std::chrono::seconds(10))) {
        ::kill(FPid, SIGKILL);
        waitUntil(FPid, Clock::now() + std::chrono::seconds(10));
    }
    // Makes a further stop() do nothing, so a PID that the system may have given to another
    // process is never signalled.
    FPid = -1;
}

} // namespace tvtest
