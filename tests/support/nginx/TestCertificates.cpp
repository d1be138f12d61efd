/*
 * Makes a test's certificates by running the openssl program step by step, each step reading files
 * that earlier ones left in the folder. The CAs come first, then the server's key and signing
 * request, then the certificate signed with the first CA's key. RunProgram does the fork and the
 * wait, and a failed step becomes an exception that carries openssl's output.
 */
#include "support/nginx/TestCertificates.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvtest {

// Finds argv[0] through PATH and blocks until the program ends. The result is false also when the
// fork fails, when a signal ends the program, or when it cannot be started, which the child
// reports as status 127. argv must not be empty.
bool RunProgram(const std::vector<std::string>& argv, const std::string& logFile) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (null >= 0) ::dup2(null, 0);
        std::vector<char*> raw;
        for (const auto& a : argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        raw.push_back(nullptr);
        ::execvp(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A signal that interrupts the wait is no result; the child still runs and has to be
        // waited for again.
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

void openssl(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    // Each run truncates the log, so the text in the exception belongs to the step that failed.
    const std::string log = dir + "/openssl.log";
    if (!RunProgram(args, log)) {
        std::ostringstream text;
        text << std::ifstream(log).rdbuf();
        throw std::runtime_error("openssl " + args[1] + " failed: " + text.str());
    }
}

// A self-signed CA with an EC key (quick to make).
void makeCA(const std::string& dir, const std::string& name, const std::string& subject) {
    // Writes name.key and name.pem into dir. The key has no passphrase (-nodes), so the signing
    // step can use it without a prompt.
    openssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem", "-days", "2",
                  "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"});
}

} // namespace

TTestCertificates MakeTestCertificates(const std::string& dir) {
    TTestCertificates c;
    makeCA(dir, "ca", "/O=Tesvarin test/CN=Tesvarin test CA");
    makeCA(dir, "other-ca", "/O=Tesvarin test/CN=Another test CA");
    c.CAFile = dir + "/ca.pem";
    c.OtherCAFile = dir + "/other-ca.pem";
    c.ServerKey = dir + "/server.key";
    c.ServerCert = dir + "/server.pem";
    const std::string csr = dir + "/server.csr", ext = dir + "/server.ext";
    openssl(dir, {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  c.ServerKey, "-out", csr, "-subj", "/O=Tesvarin test/CN=127.0.0.1"});
    // The extensions reach the certificate through this file, not through the request. A client
    // that checks whom it is talking to needs the address as an IP entry; the DNS entry serves
    // those that connect to localhost.
    std::ofstream(ext) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                          "basicConstraints=CA:FALSE\n"
                          "keyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=serverAuth\n";
    openssl(dir, {"x509", "-req", "-in", csr, "-CA", c.CAFile, "-CAkey", dir + "/ca.key", "-set_serial", "2",
                  "-days", "2", "-extfile", ext, "-out", c.ServerCert});
    return c;
}

} // namespace tvtest
