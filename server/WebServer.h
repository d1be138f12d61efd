// The reference web server: answers the login and SQL exchanges of the viewer's web-server mode
// over a real database. POST <base>/<module>/login and POST <base>/<module>/sql.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "HttpExchange.h"
#include "SqlBackend.h"

class TStreamedReply;

enum class TPacketFormat { Xml, Binary };

struct TServerOptions {
    std::string ListenAddress = "127.0.0.1";
    int Port = 0;         // 0: any free port
    std::string BasePath; // path before the module, e.g. "" or "/okv"
    std::string Module = "iokvwebserver.dll";
    TPacketFormat Format = TPacketFormat::Xml;
    int CompressionLevel = 1;   // zlib level for z=true replies; compressing costs far more than inflating
    int CompressionThreads = 4; // a large reply is written and deflated on this many threads at once
    // A reply is gathered up to this many bytes of its packet before any of it is sent: one that
    // fails or ends before is answered whole, with its status and length.
    size_t GatherBytes = size_t{1} << 20;
    // Databases a request may name (exact path or host:path); empty with AllowAnyDatabase false
    // refuses every database.
    std::vector<std::string> AllowedDatabases;
    bool AllowAnyDatabase = false;
    // A database named by its file (no host part) is opened through this Firebird server (host
    // or host/port), which checks the caller's user and password.
    std::string FirebirdServer = "localhost";
    // Opens a database named by its file with the embedded engine instead, which checks no
    // password at all. Refused unless the server listens on a loopback address.
    bool EmbeddedWithoutPasswordCheck = false;
    // False: only statements that the database prepares as a SELECT run, in a read-only
    // transaction. True: any statement runs, in a transaction of its own.
    bool ReadWrite = false;
    int StatementTimeoutSeconds = 120;      // a running statement is cancelled after this; 0: no limit
    size_t MaxReplyBytes = size_t(1) << 30; // a larger reply cancels its statement; 0: no limit
    int RequestTimeoutSeconds = 10;         // the whole request must arrive within this of its accept
    int Threads = 8;                        // workers: requests answered at once
    size_t MaxRequestBytes = 16u << 20;
    size_t MaxConnections = 2000;         // open connections in all; past it a new one gets 503
    size_t MaxConnectionsPerAddress = 32; // from one client address; 0: no limit
    size_t MinReplyRate = 32768;          // bytes a second a client must read a reply at; 0: none
    // Statements whose replies are on their way at once (a slow reader's too, though it holds no
    // worker); past it a request gets 503. 0: no limit.
    size_t MaxStatements = 32;
    bool LogRequests = true; // one line a request to stderr; never a password or a statement
};

class TReferenceWebServer : private IHttpHandler {
public:
    TReferenceWebServer(TServerOptions options, ISqlBackend& backend);
    ~TReferenceWebServer() override;
    // Binds the listening socket; returns the port (the chosen one when Port was 0). Fails when
    // the options are unsafe together (the embedded engine on a non-loopback address).
    int Bind();
    // Serves until Stop(); call after Bind().
    void Serve();
    // Cancels the running statements, stops listening and ends the open connections. It may be
    // called again (from any thread) until Serve has returned.
    void Stop();
    int Port() const { return FPort; }

    // The reply to one exchange (exposed for tests): status, its reason phrase when not the
    // standard one, body and content type.
    struct Reply {
        Reply(std::string body, std::string contentType, int status = 200, std::string reason = {})
            : Body(std::move(body)), ContentType(std::move(contentType)), Status(status),
              Reason(std::move(reason)) {}
        std::string Body;
        std::string ContentType;
        int Status = 200;
        std::string Reason;
        // A large reply, sent while its statement runs, in place of Body.
        std::shared_ptr<TStreamedReply> Stream;
        // Whether a reply cut by a failure ends with the error page (a text reply, which the
        // client searches for the page) rather than being broken off.
        bool PageOnFailure = false;
        // Its place among the statements on their way, given back when the reply is done.
        std::shared_ptr<const void> Place;
        std::string Note; // what the log says of it besides its status
    };
    // The whole reply, a large one gathered from its pieces.
    Reply HandleSql(const std::string& body);
    Reply HandleLogin(const std::string& body);
    // One raw HTTP request as a connection would carry it; the bytes of the reply (tests, fuzzing).
    std::string HandleRequestBytes(const std::string& request);

    // The name under which the backend opens a database that a request names.
    std::string ConnectionName(const std::string& database) const;

private:
    // IHttpHandler: the refusals once the headers are read, and the answer to a whole request.
    std::optional<THttpReply> Check(const THttpRequest& head) override;
    THttpReply Answer(const THttpRequest& request) override;
    Reply handleSql(const std::string& body, const THttpRequest* request);
    static Reply errorReply(const std::string& message, bool compressed);
    void logCancel(const TStatementControl& control, const THttpRequest* request) const;
    bool databaseAllowed(const AnsiString& db) const;
    TServerOptions FOptions;
    ISqlBackend& FBackend;
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    int FPort = 0;
};
