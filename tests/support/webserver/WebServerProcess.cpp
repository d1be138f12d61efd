#include "support/webserver/WebServerProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace tvtest {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child until the deadline; true with its status when it exited.
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status) {
    for (;;) {
        // A return of 0 means the child still runs, and the loop goes on until the deadline; an
        // interrupted call is tried again in the same way.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true; // not our child any more
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The server's environment: this process's, with AddressSanitizer's quarantine of freed blocks
// (a few hundred megabytes by default) cut to 16 MB, for a server built with it. The tests
// measure the server's resident memory, which the quarantine would fill with blocks it has freed;
// 16 MB still catches a use of a block freed a moment before.
// Variables given by the test replace this process's of the same name.
std::vector<std::string> serverEnvironment(const std::vector<std::string>& given) {
    auto replaced = [&](const char* e) {
        for (const std::string& g : given) {
            const size_t name = g.find('=');
            if (name != std::string::npos && std::strncmp(e, g.c_str(), name + 1) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    std::string asan = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            asan = std::string(*e) + ":";
        else if (!replaced(*e))
            env.emplace_back(*e);
    }
    env.push_back(asan + "quarantine_size_mb=16");
    env.insert(env.end(), given.begin(), given.end());
    return env;
}

} // namespace

WebServerProcess::WebServerProcess(const std::vector<std::string>& args, bool keepLog)
    : WebServerProcess(args, keepLog, {}, {}) {}

WebServerProcess::WebServerProcess(const std::vector<std::string>& args, bool keepLog,
                                   const std::vector<std::string>& given,
                                   const std::function<bool()>& inChild) {
    static int counter = 0;
    const char* tmp = std::getenv("TMPDIR");
    FPortFile = std::string(tmp && *tmp ? tmp : "/tmp") + "/tv-webserver-" + std::to_string(::getpid()) +
                "-" + std::to_string(++counter) + ".port";
    std::remove(FPortFile.c_str());
    if (keepLog) FLogFile = FPortFile + ".log";
    std::vector<std::string> argv = {TV_WEBSERVER_EXE, "--port", "0", "--port-file", FPortFile};
    if (!keepLog) argv.push_back("--quiet");
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = serverEnvironment(given);
    std::vector<char*> rawEnv;
    for (auto& e : env)
        rawEnv.push_back(e.data());
    rawEnv.push_back(nullptr);
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
        if (!FLogFile.empty()) {
            const int log = ::open(FLogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
        } else {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 1);
        }
        if (inChild && !inChild()) ::_exit(126);
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execve(raw[0], raw.data(), rawEnv.data());
        ::_exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    while (FPort == 0 && Clock::now() < deadline) {
        std::ifstream(FPortFile) >> FPort;
        int status = 0;
        if (FPort == 0 && ::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            throw std::runtime_error("tv-webserver exited before it listened");
        }
        if (FPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (FPort == 0) {
        signalAndWait(SIGKILL);
        throw std::runtime_error("tv-webserver did not listen within a minute");
    }
}

WebServerProcess::~WebServerProcess() {
    if (running()) signalAndWait(SIGTERM);
    std::remove(FPortFile.c_str());
    if (!FLogFile.empty()) std::remove(FLogFile.c_str());
}

// Reads what the server has written so far; without keepLog there is no file and the result is
// empty.
std::string WebServerProcess::log() const {
    std::ifstream in(FLogFile);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// Returns bytes although the kernel gives kilobytes: for "VmRSS:    1234 kB" stoul skips the
// blanks, stops after 1234, and the result is 1263616. A process that is gone, or a missing line,
// gives 0.
size_t statusKb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::stoul(line.substr(key.size())) * 1024;
    return 0;
}

} // namespace

size_t WebServerProcess::residentBytes() const {
    return statusKb(FPid, "VmRSS:");
}

size_t WebServerProcess::peakResidentBytes() const {
    // VmHWM is the highest resident size so far, counted from the last resetPeak() if there was
    // one.
    return statusKb(FPid, "VmHWM:");
}

void WebServerProcess::resetPeak() const {
    // Writing 5 to clear_refs resets the peak resident size of the process.
    std::ofstream("/proc/" + std::to_string(FPid) + "/clear_refs") << "5";
}

std::string WebServerProcess::url() const {
    return "http://127.0.0.1:" + std::to_string(FPort);
}

// Returns the status as waitpid gives it, to be read with WIFEXITED and the like, or -1 when no
// server was running or it had to be killed after ten seconds.
int WebServerProcess::signalAndWait(int signal) {
    if (FPid <= 0) return -1;
    ::kill(FPid, signal);
    int status = 0;
    if (!waitUntil(FPid, Clock::now() + std::chrono::seconds(10), status)) {
        ::kill(FPid, SIGKILL);
        waitUntil(FPid, Clock::now() + std::chrono::seconds(10), status);
        status = -1;
    }
    FPid = -1;
    return status;
}

} // namespace tvtest
