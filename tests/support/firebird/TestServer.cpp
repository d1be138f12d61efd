/*
 * Reads the KEY=value lines of the server fixture's file once per process and keeps either a full
 * set of connection values or the reason there is none. Nothing throws here on a missing or
 * incomplete file, so callers look at available() first.
 */
#include "support/firebird/TestServer.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace tvtest {

const TestServer& TestServer::instance() {
    static const TestServer server([] {
        // TV_BUILD_DIR comes with every test's environment; the build directory this library
        // was built in stands in when it does not.
        const char* dir = std::getenv("TV_BUILD_DIR");
        return std::string(dir && *dir ? dir : TV_SUPPORT_BUILD_DIR) + "/fbserver/server.env";
    }());
    return server;
}

TestServer::TestServer(const std::string& envFile) {
    std::ifstream in(envFile);
    if (!in) {
        FProblem = "cannot read " + envFile + " (is the FirebirdServer fixture running?)";
        return;
    }
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Splits at the first '=', so a value may hold more of them: A=b=c gives b=c. A repeated
        // key keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    FHost = values["FB_TEST_HOST"];
    FUser = values["FB_TEST_USER"];
    FPassword = values["FB_TEST_PASSWORD"];
    // A missing key reads as an empty string, which atoi turns into 0, and the check below refuses
    // that.
    FPort = std::atoi(values["FB_TEST_PORT"].c_str());
    if (FHost.empty() || FUser.empty() || FPassword.empty() || FPort <= 0) {
        FProblem = envFile + " lacks FB_TEST_HOST, FB_TEST_PORT, FB_TEST_USER or FB_TEST_PASSWORD";
        return;
    }
    FAvailable = true;
}

} // namespace tvtest
