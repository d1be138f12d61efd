// A database on the Firebird test server and tv-webserver in front of it, started as by
// default (files opened through that server), with the client calls the program tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "data/OKVAppDataSet.h"
#include "platform/core/Exception.h"
#include "platform/http/FormBody.h"
#include "platform/http/HttpClient.h"
#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"
#include "support/webserver/WebServerProcess.h"

namespace tvtest {

inline constexpr const char* kSqlPath = "/iokvwebserver.dll/sql";
inline constexpr const char* kLoginPath = "/iokvwebserver.dll/login";
inline constexpr const char* kTwoRowSelect =
    "SELECT ID, QUANTIDADE FROM MOV_PRODUTOS WHERE CODIGO = 15 ORDER BY ID";

class ServedProgram : public ::testing::Test {
protected:
    // Makes only the database. A test calls start() itself, with the options it needs, before
    // anything that goes through server, such as post().
    void SetUp() override {
        TV_REQUIRE_FIREBIRD_SERVER();
        db = std::make_unique<TempDatabase>(
            std::vector<demodb::Product>{{15, "PARAFUSO", "CINZA", "PECA", 15}},
            std::vector<demodb::Movement>{
                {1, 15, {2024, 1, 1}, {8, 0, 0}, 10, 0, 10, "CMP", "ana", "10.0.0.1", "compra"},
                {2, 15, {2024, 1, 31}, {17, 30, 5}, -3, 10, 7, "VEN", "bia", "10.0.0.2", "venda"}});
    }
    void start(std::vector<std::string> extra = {}) {
        // Ends the running server before the next one is constructed, so a test can call start()
        // again with other options on the same database.
        server.reset();
        std::vector<std::string> args = {"--allow", db->path(), "--firebird-server", fb().host()};
        args.insert(args.end(), extra.begin(), extra.end());
        server = std::make_unique<WebServerProcess>(args, true);
    }
    static const TestServer& fb() { return TestServer::instance(); }
    // The order counts: a test replaces the database name by its index, 1. An empty password
    // stands for the test server's own, so an empty one cannot be sent through here.
    std::vector<TFormField> fields(const std::string& q, bool compressed = false,
                                   const std::string& password = "") const {
        return {{"z", compressed ? "true" : "false"},
                {"db", db->path()},
                {"u", fb().user()},
                {"p", password.empty() ? fb().password() : password},
                {"q", q}};
    }
    // The reply body of the project's own client, or "error: " and the text of its error.
    std::string post(const std::vector<TFormField>& f, const char* path = kSqlPath) const {
        // A client for each call, so several threads can post at once.
        THttpClient http;
        http.ConnectTimeoutSeconds = 5;
        try {
            return http.Post(server->url() + path, f);
        } catch (const Exception& e) {
            return "error: " + std::string(e.Message());
        }
    }
    // Reads over a direct connection, not through the web server, so it tells what is really
    // stored. The row with ID 1 must exist; a NULL quantity gives "null".
    std::string quantity() const {
        return QuerySql(db->serverName(), fb().user(), fb().password(),
                        "SELECT QUANTIDADE FROM MOV_PRODUTOS WHERE ID = 1")[0][0]
            .value_or("null");
    }
    static std::string messageOf(const std::string& page) {
        return TOKVAppDataSet("x").ExtractServerMessage(page);
    }

    // Declared before server and so destroyed after it: the database outlasts the object that
    // serves it.
    std::unique_ptr<TempDatabase> db;
    std::unique_ptr<WebServerProcess> server;
};

} // namespace tvtest
