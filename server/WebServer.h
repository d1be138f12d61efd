// The reference web server: answers the login and SQL exchanges of the viewer's web-server mode
// over a real database. POST <base>/<module>/login and POST <base>/<module>/sql.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "SqlBackend.h"

enum class TPacketFormat { Xml, Binary };

struct TServerOptions {
    std::string ListenAddress = "127.0.0.1";
    int Port = 0;         // 0: any free port
    std::string BasePath; // path before the module, e.g. "" or "/okv"
    std::string Module = "iokvwebserver.dll";
    TPacketFormat Format = TPacketFormat::Xml;
    int CompressionLevel = 1;   // zlib level for z=true replies; compressing costs far more than inflating
    int CompressionThreads = 4; // a large reply is written and deflated on this many threads at once
    // Databases a request may name (exact path or host:path); empty with AllowAnyDatabase false
    // refuses every database.
    std::vector<std::string> AllowedDatabases;
    bool AllowAnyDatabase = false;
    int Threads = 8;
    size_t MaxRequestBytes = 16u << 20;
    bool LogRequests = true; // one line a request to stderr; never a password or a statement
};

class TReferenceWebServer {
public:
    TReferenceWebServer(TServerOptions options, ISqlBackend& backend);
    ~TReferenceWebServer();
    // Binds the listening socket; returns the port (the chosen one when Port was 0).
    int Bind();
    // Serves until Stop(); call after Bind().
    void Serve();
    void Stop();
    int Port() const { return FPort; }

    // The reply to one SQL exchange (exposed for tests): body and content type.
    struct Reply {
        std::string Body;
        std::string ContentType;
    };
    Reply HandleSql(const std::string& body);
    Reply HandleLogin(const std::string& body);

private:
    bool databaseAllowed(const AnsiString& db) const;
    TServerOptions FOptions;
    ISqlBackend& FBackend;
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    int FPort = 0;
};
