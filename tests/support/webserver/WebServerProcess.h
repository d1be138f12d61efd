// The reference web server (tv-webserver) as a child process of a test: started on a free
// loopback port, and stopped or killed by its own PID only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tvtest {

class WebServerProcess {
public:
    // Starts tv-webserver --port 0 --quiet with the given arguments (--allow ..., --format ...)
    // and waits for it to listen, up to a minute (a loaded machine can take seconds to start it
    // under the sanitizers). Throws std::runtime_error when it does not.
    // With keepLog the server logs its requests, and its output goes to a file (log()).
    explicit WebServerProcess(const std::vector<std::string>& args, bool keepLog = false);
    // The same, with variables that replace those of this process's environment ("NAME=value"),
    // and a step the child takes before it runs the server (system calls only: it runs after
    // fork); a step that fails ends the child before the server runs.
    WebServerProcess(const std::vector<std::string>& args, bool keepLog, const std::vector<std::string>& env,
                     const std::function<bool()>& inChild);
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

    // What the server has written to its output and error streams so far (with keepLog).
    std::string log() const;
    // The server's resident memory now and its peak since it started or since resetPeak(), in
    // bytes (from /proc; 0 when it cannot be read).
    size_t residentBytes() const;
    size_t peakResidentBytes() const;
    void resetPeak() const;

private:
    pid_t FPid = -1;
    int FPort = 0;
    std::string FPortFile;
    std::string FLogFile;
};

} // namespace tvtest
