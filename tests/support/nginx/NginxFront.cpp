/*
 * Runs nginx as a child process on a free loopback port, with the shipped site configuration
 * rewritten for the test. The constructor makes a scratch folder, writes both configuration files
 * there, forks, and polls until the port accepts a connection. FPid is above zero just while a
 * started nginx is ours to stop, and both the retry loop and stop() go by it. The destructor stops
 * nginx before it removes the folder that nginx's files lie in.
 */
#include "support/nginx/NginxFront.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/common/Loopback.h"

namespace tvtest {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kNginx = "/usr/sbin/nginx";

// A file that cannot be opened gives an empty string, the same as an empty file; the constructor
// relies on this to notice a missing site configuration.
std::string readFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The port is free when asked for but not reserved, so another process can take it before nginx
// binds it.
int freePort() {
    const int port = FreeLoopbackPort();
    if (port == 0) throw std::runtime_error("no free loopback port");
    return port;
}

// Tells whether something listens on the port by connecting and closing at once; no request is
// sent.
bool accepts(int port) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

} // namespace

// Goes through the configuration line by line, compares each without its indent, rewrites the
// lines that tie it to the real host and copies the others. It counts what it replaced, so that a
// changed configuration fails here instead of running with its original ports or certificates.
std::string AdaptSiteConfig(const std::string& shipped, const std::vector<int>& upstreamPorts, int port,
                            const std::string& certificate, const std::string& key) {
    std::istringstream lines(shipped);
    std::string out, line;
    size_t upstreams = 0;
    int listens = 0, certificates = 0, keys = 0;
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(" \t");
        // A blank line is all lead and no text, so it matches no case below and is copied as it
        // is.
        const std::string lead = indent == std::string::npos ? line : line.substr(0, indent);
        // This is a view into line, so it must not be used once a branch has given line its new
        // value.
        const std::string_view text =
            indent == std::string::npos ? std::string_view() : std::string_view(line).substr(indent);
        auto startsWith = [&](std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; };
        if (startsWith("server 127.0.0.1:")) {
            // The port's digits give way to the next test port; what follows them stays.
            size_t digits = std::string_view("server 127.0.0.1:").size();
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
                ++digits;
            // Lines beyond the given ports get 0 for now; they still count, so the check at the
            // end throws. With two ports and three lines it reports 3 found, 2 expected.
            const int next = upstreams < upstreamPorts.size() ? upstreamPorts[upstreams] : 0;
            ++upstreams;
            line = lead + "server 127.0.0.1:" + std::to_string(next) + std::string(text.substr(digits));
        } else if (text == "listen 443 ssl;") {
            ++listens;
            line = lead + "listen 127.0.0.1:" + std::to_string(port) + " ssl;";
        } else if (text == "listen [::]:443 ssl;") {
            // Dropped without a count, so a configuration without an IPv6 listen passes too. Kept,
            // it would have nginx bind port 443 as well.
            continue;
        } else if (startsWith("ssl_certificate ")) {
            // The blank at the end of the prefix keeps ssl_certificate_key lines out of this
            // branch.
            ++certificates;
            line = lead + "ssl_certificate " + certificate + ";";
        } else if (startsWith("ssl_certificate_key ")) {
            ++keys;
            line = lead + "ssl_certificate_key " + key + ";";
        }
        out += line + "\n";
    }
    auto expect = [](size_t found, size_t wanted, const char* what) {
        if (found != wanted)
            throw std::runtime_error(std::string("deploy/nginx/tesvarin.conf: ") + std::to_string(found) +
                                     " " + what + " lines, expected " + std::to_string(wanted));
    };
    // Too few matches are as wrong as too many: a listen line with further options, for example,
    // is not matched above and shows up here as 0 found.
    expect(upstreams, upstreamPorts.size(), "upstream server");
    expect(listens, 1, "\"listen 443 ssl;\"");
    expect(certificates, 1, "ssl_certificate");
    expect(keys, 1, "ssl_certificate_key");
    return out;
}

bool NginxFront::Available() {
    return ::access(kNginx, X_OK) == 0;
}

NginxFront::NginxFront(const std::vector<int>& upstreamPorts, const std::string& certificate,
                       const std::string& key) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tv-nginx-XXXXXX";
    // mkdtemp writes the name it chose over the XXXXXX in place, so the pattern has to be a
    // writable string.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FDir = pattern;
    // Run by root, nginx's workers take another user, who must reach their temporary folders.
    ::chmod(FDir.c_str(), 0711);
    const std::string shipped = readFile(TV_NGINX_SITE_CONF);
    if (shipped.empty()) throw std::runtime_error(std::string("cannot read ") + TV_NGINX_SITE_CONF);

    // Each attempt takes a new port, so both files are written again. The loop goes on after nginx
    // has exited by itself; a listening nginx sets FPid and ends it, and a failed fork or a
    // timeout throws.
    for (int attempt = 0; attempt < 3 && FPid < 0; ++attempt) {
        FPort = freePort();
        FSiteConfig = AdaptSiteConfig(shipped, upstreamPorts, FPort, certificate, key);
        std::ofstream(FDir + "/tesvarin.conf") << FSiteConfig;
        // With "daemon off" the forked child stays the nginx master, so its PID is the one to wait
        // for and to signal. The temporary paths keep nginx out of its compiled-in folders, which
        // an ordinary user may be unable to write.
        std::ofstream(FDir + "/nginx.conf") << "daemon off;\n"
                                               "worker_processes 2;\n"
                                               "pid "
                                            << FDir << "/nginx.pid;\n"
                                            << "error_log " << FDir << "/error.log warn;\n"
                                            << "events { worker_connections 512; }\n"
                                               "http {\n"
                                               "    access_log off;\n"
                                            << "    client_body_temp_path " << FDir << "/client_body;\n"
                                            << "    proxy_temp_path " << FDir << "/proxy;\n"
                                            << "    fastcgi_temp_path " << FDir << "/fastcgi;\n"
                                            << "    uwsgi_temp_path " << FDir << "/uwsgi;\n"
                                            << "    scgi_temp_path " << FDir << "/scgi;\n"
                                            << "    include " << FDir << "/tesvarin.conf;\n"
                                            << "}\n";
        // Clears what an earlier attempt logged, so that an exception quotes the last attempt
        // alone.
        std::remove((FDir + "/error.log").c_str());
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // Standard error is left as it was, so messages nginx prints there stay visible in the
            // test's output.
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
            }
            const std::string conf = FDir + "/nginx.conf", log = FDir + "/error.log";
            ::execl(kNginx, kNginx, "-p", (FDir + "/").c_str(), "-c", conf.c_str(), "-e", log.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        bool exited = false;
        while (Clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes this a poll: it returns the PID once the child has ended, which also
            // reaps it, and 0 while it runs.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (accepts(FPort)) {
                FPid = pid;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Reached with nginx still running but not accepting. It is killed and reaped before the
        // throw, because FPid was never set and nothing else would end it.
        if (FPid < 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            throw std::runtime_error("nginx did not listen within ten seconds: " + errorLog());
        }
        // It exited: most likely the port was taken meanwhile; try another one.
    }
    if (FPid < 0) throw std::runtime_error("nginx did not start: " + errorLog());
}

NginxFront::~NginxFront() {
    stop();
    if (!FDir.empty()) std::filesystem::remove_all(FDir);
}

std::string NginxFront::url() const {
    return "https://127.0.0.1:" + std::to_string(FPort);
}

std::string NginxFront::errorLog() const {
    return readFile(FDir + "/error.log");
}

void NginxFront::stop() {
    // Covers a second call as well, since FPid is -1 after the first.
    if (FPid <= 0) return;
    // SIGTERM: fast shutdown of the master and its workers.
    ::kill(FPid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // Polls every 10 ms so that the deadline can be checked; a master still there after ten
    // seconds is killed, and the blocking wait then reaps it.
    while (::waitpid(FPid, &status, WNOHANG) != FPid) {
        if (Clock::now() >= deadline) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The PID is reaped and the system may give it to another process, so it must not be signalled
    // again.
    FPid = -1;
}

} // namespace tvtest
