// nginx as a test runs it in front of web servers: the project's deploy/nginx/tesvarin.conf with
// its upstream servers, listening address and certificate replaced, inside a main configuration
// of the test's own (prefix, pid file, logs and temporary folders in a scratch folder). nginx
// runs as a child process in the foreground and is stopped by its own PID.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tvtest {

class NginxFront {
public:
    // Whether an nginx program is there to run.
    static bool Available();

    // Starts nginx on a free loopback port with TLS (certificate and key in PEM) in front of the
    // given loopback ports, and waits until it listens. Throws std::runtime_error (with nginx's
    // error log) when it does not.
    NginxFront(const std::vector<int>& upstreamPorts, const std::string& certificate, const std::string& key);
    ~NginxFront();
    NginxFront(const NginxFront&) = delete;
    NginxFront& operator=(const NginxFront&) = delete;

    int port() const { return FPort; }
    pid_t pid() const { return FPid; }
    // https://127.0.0.1:<port>
    std::string url() const;
    // The configuration nginx runs, as written from deploy/nginx/tesvarin.conf.
    const std::string& siteConfig() const { return FSiteConfig; }

private:
    void stop();
    std::string errorLog() const;

    std::string FDir;
    std::string FSiteConfig;
    pid_t FPid = -1;
    int FPort = 0;
};

// The shipped configuration with the test's values put in: every "server 127.0.0.1:PORT" line
// of the upstream block in turn takes the next of upstreamPorts (the ports must be as many as
// the lines), "listen 443 ssl" becomes a loopback listen on port, the IPv6 listen goes, and the
// certificate lines name the given files. Throws std::runtime_error when the file does not have
// the lines it should.
std::string AdaptSiteConfig(const std::string& shipped, const std::vector<int>& upstreamPorts, int port,
                            const std::string& certificate, const std::string& key);

} // namespace tvtest
