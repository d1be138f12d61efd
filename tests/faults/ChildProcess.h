// A program of ours run as a child of the test, with the test's environment plus some variables
// and its output in a file; whether a process has a file open; a file's whole text.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tvtest {

using Clock = std::chrono::steady_clock;

// A program started with the arguments and the environment plus the given variables (NAME=value);
// its output goes to the log file.
class TChild {
public:
    TChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
           const std::string& log) {
        // The given variables replace the test's own of the same name.
        auto given = [&env](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            for (const auto& e : env)
                if (e.compare(0, name.size(), name) == 0) return true;
            return false;
        };
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e)
            if (!given(*e)) envs.emplace_back(*e);
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : envs)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TChild() {
        if (FPid > 0 && !FReaped) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    pid_t pid() const { return FPid; }
    bool Running() {
        if (FReaped) return false;
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FReaped = true;
            FStatus = status;
            return false;
        }
        return true;
    }
    // Waits up to the time; the exit code (128 + n for a death by signal n), or -1 still running.
    int Wait(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Running() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!FReaped) return -1;
        return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
    }

private:
    pid_t FPid = -1;
    bool FReaped = false;
    int FStatus = 0;
};

// Whether the process has a file open whose name ends so.
inline bool HasOpen(pid_t pid, const std::string& suffix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.size() >= suffix.size() &&
            target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace tvtest
