// One HTTP exchange of the web server, apart from any socket: the request as read, the reply a
// handler gives, and the bytes of a reply on the wire, framed for the request's HTTP version
// (HTTP/1.1: a length or chunks; HTTP/1.0: a length, or the connection's close for a reply that
// is sent as it comes). The connections of the server and a request held in memory (tests,
// fuzzing) both go through these.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The parts of a request the handler sees. Header names are compared without regard to case.
struct THttpRequest {
    std::string Method;
    std::string Path;
    int Version = 11; // 10: HTTP/1.0, 11: HTTP/1.1 (or later)
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    // Where the request came from, and when its connection was accepted.
    std::string RemoteAddress = "-";
    int RemotePort = 0;
    int Socket = -1; // the client's socket while the request is served; -1 in memory
    std::chrono::steady_clock::time_point Accepted = std::chrono::steady_clock::now();

    // The value of the first header of that name, or none; and how many of that name it has.
    std::optional<std::string> Header(const std::string& name) const;
    size_t HeaderCount(const std::string& name) const;
};

// The body of a reply sent as it is made. Next runs on a worker thread and may wait for the
// statement behind it; the connection calls it again only once the bytes before are written.
class IReplySource {
public:
    enum class TStep { Piece, End, Cut };
    virtual ~IReplySource() = default;
    // The body's length when it is known before the first byte, or -1.
    virtual int64_t Length() const = 0;
    // The next bytes (Piece), the end of the body (End), or a failure that breaks it off (Cut).
    virtual TStep Next(std::string& bytes) = 0;
    // The reply is given up (the client went away or read too slowly): its statement stops.
    virtual void Abandon() = 0;
};

struct THttpReply {
    int Status = 200;
    std::string Reason; // the reason phrase; empty: the standard one
    std::string ContentType;
    std::vector<std::pair<std::string, std::string>> Headers; // besides the ones every reply has
    std::string Body;
    std::shared_ptr<IReplySource> Source; // in place of Body
    // What the log says of it besides the status (which limit refused it, say); empty: nothing.
    std::string Note;

    static THttpReply Text(int status, std::string text, std::string note = {});
};

// What serves the requests: a check once the headers are read (before the body), and the
// answer once the whole request is there (on a worker thread).
class IHttpHandler {
public:
    virtual ~IHttpHandler() = default;
    // A reply that refuses the request at once, or none to read its body and go on.
    virtual std::optional<THttpReply> Check(const THttpRequest& head) = 0;
    virtual THttpReply Answer(const THttpRequest& request) = 0;
};

// Reads one request from the bytes of a connection as they come: the head, then the body. A
// request that breaks the rules (its form, its framing, a length that is not one run of digits,
// the limits) fails with the reply that says so.
class THttpRequestReader {
public:
    enum class TState { NeedMore, HeadRead, Done, Failed };
    THttpRequestReader(size_t maxHeaderBytes, size_t maxBodyBytes);
    ~THttpRequestReader();
    THttpRequestReader(const THttpRequestReader&) = delete;
    THttpRequestReader& operator=(const THttpRequestReader&) = delete;

    // Takes the next bytes (all of them are kept). HeadRead comes once, as soon as the head is
    // there; Put with no bytes then goes on with what is already held.
    TState Put(const char* data, size_t size);
    // The client closed its side: a request not yet whole fails.
    TState End();
    // The request as read so far: the head from HeadRead on, the body at Done.
    THttpRequest& Request() { return FRequest; }
    // Why it failed (Failed).
    const THttpReply& Failure() const { return FFailure; }
    bool HeadDone() const { return FHeadDone; }
    bool Started() const { return FStarted; }

private:
    TState fail(int status, const char* text, const char* note);
    TState advance();
    struct Parser;
    std::unique_ptr<Parser> FParser;
    std::string FPending;
    THttpRequest FRequest;
    THttpReply FFailure;
    bool FHeadDone = false, FHeadReported = false, FStarted = false;
};

namespace httpwire {

// A reply's status line and headers. length: the body's bytes, or -1 for a body sent as it
// comes (chunks for HTTP/1.1, the connection's close for HTTP/1.0).
std::string Head(const THttpReply& reply, int version, int64_t length);
// Whether a body of unknown length goes in chunks for a request of that version.
inline bool Chunked(int version, int64_t length) {
    return length < 0 && version >= 11;
}
// One piece of a body, framed; and the end of a chunked body.
std::string Chunk(const std::string& bytes);
inline constexpr const char* kLastChunk = "0\r\n\r\n";
// Whether a Content-Length value is one run of digits.
bool PlainLength(const std::string& value);
// The standard reason phrase of a status.
const char* StandardReason(int status);

// One request held in memory, answered as a connection would answer it: the reply's bytes.
std::string AnswerInMemory(IHttpHandler& handler, const std::string& request, size_t maxHeaderBytes,
                           size_t maxBodyBytes);

} // namespace httpwire
