// A Firebird server of one test's own, on a free loopback port, for faults that the shared
// fixture's server must not suffer: restarted on the same port, paused (SIGSTOP) and resumed.
// Started and stopped through scripts/lib/firebird-server; signals go to its PID only.
#pragma once

#include <memory>
#include <string>

#include "support/common/TempDir.h"
#include "support/firebird/TestServer.h"

namespace tvtest {

class PrivateServer {
public:
    // Starts the server; available() is false (with the script's complaint in problem()) when it
    // could not.
    PrivateServer();
    // Resumes it if paused, then stops it.
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool available() const { return FInfo && FInfo->available(); }
    const std::string& problem() const { return FProblem; }
    const TestServer& info() const { return *FInfo; }
    int pid() const { return FPid; }

    // Stops the server and starts it again on the same port; false when it did not come back.
    bool Restart();
    void Pause();
    void Resume();

private:
    bool run(const char* command);
    void load();

    TempDir FRoot{"tv-fbserver"};
    std::unique_ptr<TestServer> FInfo;
    std::string FProblem;
    int FPid = 0;
    bool FPaused = false;
};

} // namespace tvtest
