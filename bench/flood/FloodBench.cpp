// bench_flood [--server PATH] [--idle N] [--drip N] [--old]: tv-webserver under a flood of
// connections from one loopback address (N idle ones that send nothing, and N that drip a byte
// of a header a second), and a request from another loopback address (127.0.0.2) meanwhile:
// its time beside the time of the same request to the server at rest, and the server's resident
// memory beside its memory at rest. Twice: with the limits at their defaults, and with the
// limits lifted so that the server holds every connection of the flood. Loopback only, bounded
// in count and time; it stops by itself. --old runs only the first case (a server without the
// limit options).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kAnswerLimit = std::chrono::seconds(15);

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

sockaddr_in address(const char* ip, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// A connection from the source address to the server, or -1.
int connectFrom(const char* source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in from = address(source, 0), to = address("127.0.0.1", port);
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One login exchange from 127.0.0.2 for a database the server does not serve (no database is
// touched): milliseconds until the reply is whole, or -1 when none came within the limit.
double timedRequest(int port) {
    const auto start = Clock::now();
    const int fd = connectFrom("127.0.0.2", port);
    if (fd < 0) return -1;
    const std::string body = "db=%2Fnot-served.fdb&u=ana&p=x";
    const std::string request = "POST /iokvwebserver.dll/login HTTP/1.0\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return -1;
    }
    std::string reply;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(start + kAnswerLimit - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const bool whole = reply.rfind("HTTP/1.1 200", 0) == 0 && reply.size() >= 5 &&
                       reply.compare(reply.size() - 5, 5, "false") == 0;
    return whole ? msSince(start) : -1;
}

struct Figures {
    double Median = -1, Worst = -1; // -1: some request was not answered in time
};

Figures requests(int port, int count) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const double t = timedRequest(port);
        if (t < 0) return {};
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The files the server holds open (its connections among them).
size_t openFiles(pid_t pid) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

struct Server {
    pid_t Pid = -1;
    int Port = 0;
};

Server start(const std::string& program, const std::vector<std::string>& extra) {
    const std::string portFile = "/tmp/tv-bench-flood-port-" + std::to_string(::getpid());
    std::remove(portFile.c_str());
    std::vector<std::string> args = {program,  "--port",  "0",       "--port-file",
                                     portFile, "--quiet", "--allow", "/tv-bench-flood/served.fdb"};
    args.insert(args.end(), extra.begin(), extra.end());
    Server s;
    s.Pid = ::fork();
    if (s.Pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    for (int i = 0; i < 200 && s.Port == 0; ++i) {
        std::ifstream(portFile) >> s.Port;
        if (s.Port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::remove(portFile.c_str());
    return s;
}

void stop(Server& s) {
    if (s.Pid <= 0) return;
    ::kill(s.Pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(s.Pid, &status, WNOHANG) == s.Pid) {
            s.Pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(s.Pid, SIGKILL);
    ::waitpid(s.Pid, nullptr, 0);
    s.Pid = -1;
}

std::string shown(double ms) {
    char text[64];
    if (ms < 0)
        std::snprintf(text, sizeof text, "none within %lld s", static_cast<long long>(kAnswerLimit.count()));
    else
        std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// One case: the server at rest, then under the flood.
bool run(const std::string& program, const char* name, const std::vector<std::string>& extra, int idle,
         int drip) {
    Server s = start(program, extra);
    if (s.Port == 0) {
        std::fprintf(stderr, "bench_flood: %s did not start\n", program.c_str());
        stop(s);
        return false;
    }
    requests(s.Port, 5); // warm
    const Figures rest = requests(s.Port, 20);
    const long restKiB = residentKiB(s.Pid);

    std::vector<int> idleFds, dripFds;
    for (int i = 0; i < idle; ++i)
        if (const int fd = connectFrom("127.0.0.1", s.Port); fd >= 0) idleFds.push_back(fd);
    for (int i = 0; i < drip; ++i)
        if (const int fd = connectFrom("127.0.0.1", s.Port); fd >= 0) {
            const char* start = "POST /iokvwebserver.dll/login HTTP/1.0\r\n";
            ::send(fd, start, std::strlen(start), MSG_NOSIGNAL | MSG_DONTWAIT);
            dripFds.push_back(fd);
        }
    std::atomic<bool> done{false};
    std::thread dripping([&] {
        for (int tick = 0; !done && tick < 600; ++tick) {
            for (int fd : dripFds)
                ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int k = 0; k < 10 && !done; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the server takes the flood in
    const Figures flood = requests(s.Port, 20);
    const long floodKiB = residentKiB(s.Pid);
    const size_t files = openFiles(s.Pid);
    done = true;
    dripping.join();
    for (int fd : idleFds)
        ::close(fd);
    for (int fd : dripFds)
        ::close(fd);
    stop(s);

    std::printf("| %s | %zu idle + %zu dripping | %zu | %s (worst %s) | %s | %.1f MB | %.1f MB |\n", name,
                idleFds.size(), dripFds.size(), files, shown(flood.Median).c_str(),
                shown(flood.Worst).c_str(), shown(rest.Median).c_str(), floodKiB / 1024.0, restKiB / 1024.0);
    const double ratio = flood.Median < 0 || rest.Median <= 0 ? -1 : flood.Median / rest.Median;
    std::fprintf(
        stderr,
        "RESULT|flood (%s): request from another address, median of 20|%s|%s (at rest)|%s|<= 100 ms\n", name,
        shown(flood.Median).c_str(), shown(rest.Median).c_str(),
        ratio < 0 ? "-" : std::to_string(ratio).substr(0, 5).c_str());
    std::fprintf(stderr,
                 "RESULT|flood (%s): server resident memory|%.1f MB|%.1f MB (at rest)|%.2f|<= rest + 50 MB\n",
                 name, floodKiB / 1024.0, restKiB / 1024.0, restKiB > 0 ? double(floodKiB) / restKiB : -1.0);
    return flood.Median >= 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string program = TV_WEBSERVER_EXE;
    int idle = 5000, drip = 200;
    bool old = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--server" && i + 1 < argc)
            program = argv[++i];
        else if (a == "--idle" && i + 1 < argc)
            idle = std::clamp(std::atoi(argv[++i]), 0, 10000);
        else if (a == "--drip" && i + 1 < argc)
            drip = std::clamp(std::atoi(argv[++i]), 0, 1000);
        else if (a == "--old")
            old = true;
        else {
            std::fprintf(stderr, "usage: bench_flood [--server PATH] [--idle N] [--drip N] [--old]\n");
            return 2;
        }
    }
    // Every connection of the flood is a file of this process too.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::printf(
        "| limits | flood from 127.0.0.1 | files the server holds | request from 127.0.0.2 under it | at "
        "rest | server RSS under it | at rest |\n|---|---|---:|---:|---:|---:|---:|\n");
    bool ok = run(program, "limits at their defaults", {}, idle, drip);
    if (!old)
        ok = run(program, "limits lifted",
                 {"--max-connections", "10000", "--max-connections-per-address", "0"}, idle, drip) &&
             ok;
    return ok ? 0 : 1;
}
