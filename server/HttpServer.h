// The web server's connections, on Boost.Asio: one thread waits on every socket at once, and a
// few worker threads answer the requests (they run statements and encode replies, nothing
// else). An idle or slow connection costs a socket and a little memory, never a worker. Each
// connection has one request, which must arrive whole within the request deadline counted
// from its accept; a reply must be read at a minimum rate or it is cut. Connections are limited
// per client address and in all; past a limit a connection is answered 503 and closed at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "HttpExchange.h"

struct THttpServerLimits {
    std::chrono::milliseconds RequestTimeout{10000}; // headers and body, from the accept on
    size_t MaxHeaderBytes = 64u << 10;               // request line and headers
    size_t MaxBodyBytes = 16u << 20;
    size_t MaxConnections = 2000;               // open at once in all
    size_t MaxPerAddress = 32;                  // open at once from one client address; 0: no limit
    size_t MinReplyRate = 32768;                // bytes a second a client must read a reply at; 0: no limit
    std::chrono::milliseconds WriteGrace{5000}; // added to each piece's time at that rate
    unsigned Workers = 8;
    bool Log = true; // one line a request (and a refused connection) on stderr
};

class THttpServer {
public:
    THttpServer(THttpServerLimits limits, IHttpHandler& handler);
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Listens on the address and port (0: any free one); returns the port, or -1.
    int Bind(const std::string& address, int port);
    // Serves until Stop(); returns once every connection is closed and every worker is done.
    void Serve();
    // Stops listening and closes every connection; any thread, any number of times.
    void Stop();

    struct Impl; // the event loop and its connections, opaque

private:
    std::unique_ptr<Impl> FImpl;
};
