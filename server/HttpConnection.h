// One client connection of the web server as the HTTP library reads and writes it, with the
// server's request limits: the whole request (headers and body) must arrive before a deadline,
// the headers may take only so many bytes, and each wait for data or for room to write is
// bounded. The same limits apply to a request held in memory (tests and fuzzing).
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

struct TConnectionLimits {
    std::chrono::milliseconds RequestTimeout{10000}; // headers and body, from the connection on
    std::chrono::milliseconds IoTimeout{5000};       // one wait for data or for room to write
    size_t MaxHeaderBytes = 64u << 10;               // request line and headers
};

class THttpConnection : public httplib::Stream {
public:
    // A connected socket; the connection does not close it.
    THttpConnection(int socket, const TConnectionLimits& limits);
    // A request held in memory; what is written collects in Output().
    THttpConnection(std::string request, const TConnectionLimits& limits);

    // The headers are read: the header budget ends.
    void HeadersRead() { FHeadersRead = true; }
    // The whole request is read: its deadline ends.
    void RequestRead() { FRequestRead = true; }
    // Whether reading stopped because the request deadline passed.
    bool Expired() const { return FExpired; }
    // The reason phrase of the status line for the reply about to be written with that status.
    void SetReason(int status, std::string reason);
    // The size of the reply body when it is written from elsewhere than the response (the log).
    void SetReplyBytes(size_t bytes) { FReplyBytes = bytes; }
    size_t ReplyBytes() const { return FReplyBytes; }
    // Ends both directions of the socket at once (the server stops).
    void Shutdown();

    int Socket() const { return FSocket; }
    const std::string& Output() const { return FOutput; }
    std::chrono::steady_clock::time_point Started() const { return FStarted; }
    const std::string& RemoteAddress() const { return FRemote; }
    int RemotePort() const { return FRemotePort; }

    // httplib::Stream
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return FSocket; }

private:
    // Milliseconds to wait for input now: the smaller of the I/O limit and what is left of the
    // request deadline; -1 when the deadline has passed.
    int readWaitMs() const;
    ssize_t fill();
    std::string rewriteStatusLine(const char* ptr, size_t size);

    const TConnectionLimits FLimits;
    const int FSocket = -1;
    const std::chrono::steady_clock::time_point FStarted;
    std::string FRemote;
    int FRemotePort = 0;
    std::string FBuffer; // read ahead from the socket, or the whole request in memory
    size_t FBufferPos = 0;
    bool FInMemory = false;
    size_t FHeaderBytes = 0;
    bool FHeadersRead = false;
    bool FRequestRead = false;
    bool FExpired = false;
    int FReasonStatus = 0;
    std::string FReason;
    std::string FOutput;
    size_t FReplyBytes = 0;
};
