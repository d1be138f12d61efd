// The private Firebird server that the FirebirdServer CTest fixture starts, as tests see it:
// read from ${TV_BUILD_DIR}/fbserver/server.env.
#pragma once

#include <string>

namespace tvtest {

class TestServer {
public:
    // The server of this build (loaded once).
    static const TestServer& instance();
    // Loads the given server.env file.
    explicit TestServer(const std::string& envFile);

    bool available() const { return FAvailable; }
    // Why available() is false.
    const std::string& problem() const { return FProblem; }

    const std::string& host() const { return FHost; } // localhost/<port>
    int port() const { return FPort; }
    const std::string& user() const { return FUser; }
    const std::string& password() const { return FPassword; }
    // The connection name of a database file on this server: localhost/<port>:<path>.
    std::string databaseName(const std::string& path) const { return FHost + ":" + path; }

private:
    bool FAvailable = false;
    std::string FProblem;
    std::string FHost;
    int FPort = 0;
    std::string FUser;
    std::string FPassword;
};

} // namespace tvtest

// Skips the current test when the fixture's server is not there (a test binary run by hand).
#define TV_REQUIRE_FIREBIRD_SERVER()                                                                         \
    do {                                                                                                     \
        if (!::tvtest::TestServer::instance().available())                                                   \
            GTEST_SKIP() << "no Firebird test server: " << ::tvtest::TestServer::instance().problem();       \
    } while (0)
