// An Xvfb of the test's own: started on a free display number (Xvfb picks it and writes it to a
// pipe, -displayfd), and stopped by its own PID only.
#pragma once

#include <sys/types.h>

#include <string>

namespace tvtest {

class XvfbServer {
public:
    // Starts Xvfb with one 1280x1024 screen, no TCP, and waits up to twenty seconds for it to
    // accept connections. Throws std::runtime_error when it does not.
    XvfbServer();
    // Stops the server (SIGTERM, SIGKILL after ten seconds).
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N"
    const std::string& display() const { return FDisplay; }
    pid_t pid() const { return FPid; }

private:
    void stop();

    pid_t FPid = -1;
    std::string FDisplay;
};

} // namespace tvtest
