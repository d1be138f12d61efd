// The reference web server (tv-webserver) as a child process of a test: started on a free
// loopback port, and stopped or killed by its own PID only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tvtest {

class WebServerProcess {
public:
    // Starts tv-webserver --port 0 --quiet with the given arguments (--allow ..., --format ...)
    // and waits up to ten seconds for it to listen. Throws std::runtime_error when it does not.
    explicit WebServerProcess(const std::vector<std::string>& args);
    // Stops the server if it still runs.
    ~WebServerProcess();
    WebServerProcess(const WebServerProcess&) = delete;
    WebServerProcess& operator=(const WebServerProcess&) = delete;

    int port() const { return FPort; }
    pid_t pid() const { return FPid; }
    // http://127.0.0.1:<port>
    std::string url() const;

    // Sends the signal to the server and waits (at most ten seconds) until it has exited; returns
    // its wait status, or -1 when it did not exit in time (it is then killed).
    int signalAndWait(int signal);
    bool running() const { return FPid > 0; }

private:
    pid_t FPid = -1;
    int FPort = 0;
    std::string FPortFile;
};

} // namespace tvtest
