#include "AuditWorkers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "CommandLine.h"
#include "Interruption.h"
#include "Progress.h"
#include "Session.h"
#include "platform/files/ByteSink.h"

extern char** environ;

namespace tesvarin {

namespace {

// What a worker's standard error keeps for the message of its failure.
constexpr size_t kKeptErrorBytes = size_t{64} * 1024;
// How often the loop looks for a signal while the workers read.
constexpr int kPollMs = 100;

// One running worker: its process and the two pipes it writes into.
struct TWorker {
    pid_t Pid = -1;
    size_t Range = 0;
    int Out = -1, Err = -1;
    std::string Lines, Error;
};

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Stops and reaps every worker still running (they are this process's children).
void stopAll(std::vector<TWorker>& workers) {
    for (TWorker& w : workers)
        if (w.Pid > 0) ::kill(w.Pid, SIGTERM);
    for (TWorker& w : workers) {
        closeFd(w.Out);
        closeFd(w.Err);
        if (w.Pid > 0) {
            int status = 0;
            while (::waitpid(w.Pid, &status, 0) < 0 && errno == EINTR) {
            }
            w.Pid = -1;
        }
    }
    workers.clear();
}

class TWorkers {
public:
    ~TWorkers() { stopAll(List); }
    std::vector<TWorker> List;
};

TWorker spawn(const TWorkerCommand& command, const TCodeRange& range, size_t index) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw TSessionError("pipe: " + std::string(std::strerror(errno)));
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(out[0]);
        ::close(out[1]);
        throw TSessionError("pipe: " + std::string(std::strerror(e)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The worker starts with the signals as a program does: none blocked, each one's default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGTERM, SIGINT, SIGPIPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string codes = CodesArgument(range);
    std::vector<std::string> args = {"tesvarin",       "audit",  "--all",      "--database",
                                     command.Database, "--user", command.User, "--quiet",
                                     "--jobs",         "1",      "--codes",    codes};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, command.Program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (failed != 0) {
        ::close(out[0]);
        ::close(err[0]);
        throw TSessionError(command.Program + ": " + std::strerror(failed));
    }
    TWorker w;
    w.Pid = pid;
    w.Range = index;
    w.Out = out[0];
    w.Err = err[0];
    return w;
}

// Reads what is there; false once the pipe is at its end.
bool drain(int& fd, std::string& into, size_t keep) {
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        closeFd(fd);
        return false;
    }
    if (into.size() < keep) into.append(buf, std::min(static_cast<size_t>(n), keep - into.size()));
    return true;
}

// The totals line that ends a worker's output, taken off the lines; none when it is not there.
std::optional<TTableAuditTotals> takeTotals(std::string& lines) {
    if (lines.empty() || lines.back() != '\n') return std::nullopt;
    const size_t start = lines.rfind('\n', lines.size() - 2);
    const size_t at = start == std::string::npos ? 0 : start + 1;
    TTableAuditTotals t;
    if (std::sscanf(lines.c_str() + at,
                    "{\"products\":%" SCNu64 ",\"movements\":%" SCNu64 ",\"products_with_breaks\":%" SCNu64
                    "}",
                    &t.Products, &t.Movements, &t.ProductsWithBreaks) != 3)
        return std::nullopt;
    lines.resize(at);
    return t;
}

// The first line of a worker's complaint, without the program's name before it.
AnsiString complaint(const std::string& error, int status) {
    std::string line = error.substr(0, error.find('\n'));
    if (line.rfind("tesvarin: ", 0) == 0) line.erase(0, 10);
    if (!line.empty()) return cp1252::fromUtf8(line);
    if (WIFSIGNALED(status))
        return "uma leitura em paralelo terminou pelo sinal " + std::to_string(WTERMSIG(status));
    return "uma leitura em paralelo terminou com o c\xF3"
           "digo " +
           std::to_string(WEXITSTATUS(status));
}

struct TResult {
    std::string Lines;
    TTableAuditTotals Totals;
};

} // namespace

std::string CodesArgument(const TCodeRange& range) {
    std::string text;
    if (range.First) text += std::to_string(*range.First);
    text += ':';
    if (range.Last) text += std::to_string(*range.Last - 1);
    return text;
}

void AuditInWorkers(const TWorkerCommand& command, const std::vector<TCodeRange>& ranges, unsigned jobs,
                    TByteSink& out, TTableAuditTotals& totals, TProgress& progress) {
    TWorkers workers;
    std::vector<std::unique_ptr<TResult>> results(ranges.size());
    size_t next = 0, written = 0;
    const size_t ahead = size_t{2} * jobs;
    while (written < ranges.size()) {
        TInterruption::Check();
        while (workers.List.size() < jobs && next < ranges.size() && next < written + ahead) {
            workers.List.push_back(spawn(command, ranges[next], next));
            ++next;
        }
        std::vector<pollfd> fds;
        for (const TWorker& w : workers.List) {
            if (w.Out >= 0) fds.push_back({w.Out, POLLIN, 0});
            if (w.Err >= 0) fds.push_back({w.Err, POLLIN, 0});
        }
        if (!fds.empty() && ::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR)
            throw TSessionError("poll: " + std::string(std::strerror(errno)));
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            for (TWorker& w : workers.List) {
                if (p.fd == w.Out) drain(w.Out, w.Lines, SIZE_MAX);
                if (p.fd == w.Err) drain(w.Err, w.Error, kKeptErrorBytes);
            }
        }
        // Workers whose pipes are at their end: reaped, their lines kept for their turn.
        for (auto it = workers.List.begin(); it != workers.List.end();) {
            if (it->Out >= 0 || it->Err >= 0) {
                ++it;
                continue;
            }
            int status = 0;
            while (::waitpid(it->Pid, &status, 0) < 0 && errno == EINTR) {
            }
            it->Pid = -1;
            const bool finished =
                WIFEXITED(status) && (WEXITSTATUS(status) == kDone || WEXITSTATUS(status) == kBreaks);
            std::optional<TTableAuditTotals> t;
            if (finished) t = takeTotals(it->Lines);
            if (!t) {
                TInterruption::Check();
                const AnsiString message = complaint(it->Error, status);
                workers.List.erase(it);
                stopAll(workers.List);
                throw TSessionError(message);
            }
            auto result = std::make_unique<TResult>();
            result->Lines = std::move(it->Lines);
            result->Totals = *t;
            results[it->Range] = std::move(result);
            it = workers.List.erase(it);
        }
        while (written < ranges.size() && results[written]) {
            const TResult& r = *results[written];
            out.Write(r.Lines);
            totals.Products += r.Totals.Products;
            totals.Movements += r.Totals.Movements;
            totals.ProductsWithBreaks += r.Totals.ProductsWithBreaks;
            results[written].reset();
            ++written;
        }
        progress.Show(totals.Movements, "movimentos lidos");
    }
}

} // namespace tesvarin
