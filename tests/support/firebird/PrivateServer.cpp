#include "support/firebird/PrivateServer.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tvtest {

PrivateServer::PrivateServer() {
    if (run("start")) load();
}

PrivateServer::~PrivateServer() {
    Resume();
    run("stop");
}

bool PrivateServer::run(const char* command) {
    const std::string line = std::string(TV_SUPPORT_SOURCE_DIR "/scripts/lib/firebird-server ") + command +
                             " '" + FRoot.str() + "/root' >'" + FRoot.str() + "/script.log' 2>&1";
    if (std::system(line.c_str()) == 0) return true;
    std::ifstream log(FRoot.file("script.log"));
    FProblem = std::string("firebird-server ") + command + " failed: ";
    FProblem.append(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return false;
}

void PrivateServer::load() {
    const std::string env = FRoot.str() + "/root/server.env";
    FInfo = std::make_unique<TestServer>(env);
    FPid = 0;
    std::ifstream in(env);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("FB_TEST_PID=", 0) == 0) FPid = std::atoi(line.c_str() + 12);
    if (!FInfo->available()) FProblem = FInfo->problem();
}

bool PrivateServer::Restart() {
    Resume();
    if (!run("restart")) return false;
    load();
    return available();
}

void PrivateServer::Pause() {
    if (FPid > 0 && !FPaused && ::kill(FPid, SIGSTOP) == 0) FPaused = true;
}

void PrivateServer::Resume() {
    if (FPid > 0 && FPaused) ::kill(FPid, SIGCONT);
    FPaused = false;
}

} // namespace tvtest
