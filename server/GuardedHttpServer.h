// The HTTP library's server with the web server's own connection handling: one request per
// connection, read through THttpConnection with its limits; the connections still open can be
// ended at once when the server stops; and one request held in memory can be answered as a
// connection would be (tests and fuzzing).
#pragma once

#include <httplib.h>

#include <mutex>
#include <set>
#include <string>

#include "HttpConnection.h"

class TGuardedHttpServer : public httplib::Server {
public:
    explicit TGuardedHttpServer(TConnectionLimits limits) : FLimits(limits) {}

    // The connection whose request the calling thread is handling, or null.
    static THttpConnection* Current();

    // Ends every open connection (their reads and writes fail at once), and every one accepted
    // from now on.
    void ShutdownConnections();

    // Handles the request bytes as one connection's request; returns the bytes of the reply.
    std::string HandleRequestBytes(std::string request);

private:
    bool process_and_close_socket(socket_t sock) override;
    bool serve(THttpConnection& connection);

    const TConnectionLimits FLimits;
    std::mutex FLock;
    std::set<THttpConnection*> FOpen;
    bool FStopping = false;
};
