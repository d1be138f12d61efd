#include "HttpServer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <strings.h>
#include <unordered_map>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;
constexpr size_t kReadBytes = size_t{64} << 10;
// After the reply: what the client still sends (a body the reply refused) is read and dropped
// for a moment, so that closing with unread input does not reset the connection before the
// client has read the reply.
constexpr Ms kDrainTime{300};
constexpr size_t kDrainBytes = size_t{1} << 20;
constexpr Ms kAcceptRetry{100};
// Pieces ready at once go out in one write up to this size.
constexpr size_t kJoinBytes = size_t{1} << 20;

// What the log may show of a request line's parts: printable ASCII, cut short; "-" for nothing.
std::string printable(const std::string& s) {
    if (s.empty()) return "-";
    std::string out;
    for (char c : s.substr(0, 200))
        out += c > 0x20 && c < 0x7F ? c : '?';
    return out;
}

std::string endpointText(const std::string& address, int port) {
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

} // namespace

class TConnection;

struct THttpServer::Impl {
    Impl(THttpServerLimits limits, IHttpHandler& handler)
        : Limits(limits), Handler(handler), Acceptor(Io), Retry(Io), ReadBuffer(kReadBytes) {}

    void accept();
    void onAccept(const error_code& ec, tcp::socket socket);
    void refuse(tcp::socket& socket, const std::string& who, const std::string& reason);
    void stopNow();
    void forget(TConnection* c, const std::string& address);
    void log(const std::string& line) const {
        if (Limits.Log) std::fprintf(stderr, "%s\n", line.c_str());
    }

    const THttpServerLimits Limits;
    IHttpHandler& Handler;
    asio::io_context Io{1};
    tcp::acceptor Acceptor;
    asio::steady_timer Retry;
    std::vector<char> ReadBuffer; // shared by every connection: all reads are on the one thread
    std::map<TConnection*, std::shared_ptr<TConnection>> Open;
    std::unordered_map<std::string, size_t> PerAddress;
    bool Stopping = false;
    std::atomic<bool> StopAsked{false};
    Clock::time_point LastFdWarning{};
    std::unique_ptr<asio::thread_pool> Workers; // last: its jobs hold work on Io
};

// One client connection, from its accept to its close; every call is on the server's thread.
class TConnection : public std::enable_shared_from_this<TConnection> {
public:
    TConnection(THttpServer::Impl& server, tcp::socket socket, std::string address, int port)
        : S(server), Socket(std::move(socket)), Timer(server.Io), Address(std::move(address)), Port(port) {}

    void Start() {
        error_code ec;
        Socket.non_blocking(true, ec);
        Socket.set_option(tcp::no_delay(true), ec);
        arm(S.Limits.RequestTimeout, &TConnection::expired);
        waitRead();
    }
    void Close() { close(); }

private:
    enum class TPhase { Reading, Answering, Writing, Draining, Closed };
    using TStep = IReplySource::TStep;
    using TAction = void (TConnection::*)();

    void arm(Ms after, TAction fire) {
        const unsigned generation = ++TimerGeneration;
        Timer.expires_after(after);
        Timer.async_wait([self = shared_from_this(), generation, fire](const error_code& ec) {
            if (ec || generation != self->TimerGeneration || self->Phase == TPhase::Closed) return;
            ((*self).*fire)();
        });
    }
    void disarm() {
        ++TimerGeneration;
        Timer.cancel();
    }

    THttpRequestReader& reader() {
        if (!Reader) {
            Reader = std::make_unique<THttpRequestReader>(S.Limits.MaxHeaderBytes, S.Limits.MaxBodyBytes);
            THttpRequest& r = Reader->Request();
            r.RemoteAddress = Address;
            r.RemotePort = Port;
            r.Socket = Socket.native_handle();
            r.Accepted = Accepted;
        }
        return *Reader;
    }

    void waitRead() {
        Socket.async_wait(tcp::socket::wait_read,
                          [self = shared_from_this()](const error_code& ec) { self->onReadable(ec); });
    }

    void onReadable(const error_code& waited) {
        if (Phase != TPhase::Reading) return;
        if (waited) return close();
        error_code ec;
        const size_t n = Socket.read_some(asio::buffer(S.ReadBuffer), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) return waitRead();
        if (ec == asio::error::eof) return onState(reader().End());
        if (ec) {
            if (Reader && Reader->Started()) logLine(0, 0, "connection broke before the request was whole");
            return close();
        }
        onState(reader().Put(S.ReadBuffer.data(), n));
    }

    void onState(THttpRequestReader::TState state) {
        using TState = THttpRequestReader::TState;
        for (;;) {
            switch (state) {
            case TState::HeadRead:
                if (auto refused = S.Handler.Check(Reader->Request())) return send(std::move(*refused));
                continueIfAsked();
                state = Reader->Put(nullptr, 0);
                continue;
            case TState::NeedMore:
                return waitRead();
            case TState::Failed:
                if (Reader->Failure().Status == 0) return close(); // closed without a byte
                return send(Reader->Failure());
            case TState::Done:
                return answer();
            }
        }
    }

    // An HTTP/1.1 client that waits to be told to send its body (Expect: 100-continue) is told so
    // once the head passed the checks; what does not go at once is left out (it sends anyway).
    void continueIfAsked() {
        const THttpRequest& r = Reader->Request();
        const auto expect = r.Header("Expect");
        if (r.Version < 11 || !expect || ::strcasecmp(expect->c_str(), "100-continue") != 0) return;
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        error_code ec;
        Socket.write_some(asio::buffer(kContinue, sizeof kContinue - 1), ec);
    }

    // The request is whole: a worker answers it.
    void answer() {
        Phase = TPhase::Answering;
        disarm();
        asio::post(*S.Workers, [self = shared_from_this(), work = asio::make_work_guard(S.Io)] {
            THttpReply reply;
            try {
                reply = self->S.Handler.Answer(self->Reader->Request());
            } catch (const std::exception& e) {
                reply = THttpReply::Text(500, "Internal error\n", e.what());
            }
            asio::post(self->S.Io,
                       [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
        });
    }

    void send(THttpReply reply) {
        if (Phase == TPhase::Closed) {
            release(std::move(reply.Source));
            return;
        }
        Reply = std::move(reply);
        Source = std::move(Reply.Source);
        Version = Reader && Reader->HeadDone() ? Reader->Request().Version : 11;
        const int64_t length = Source ? Source->Length() : static_cast<int64_t>(Reply.Body.size());
        Chunked = httpwire::Chunked(Version, length);
        std::string head = httpwire::Head(Reply, Version, length);
        if (Source) {
            Ready.push_back(std::move(head));
            fetch();
            return flush();
        }
        BodyBytes = Reply.Body.size();
        Ready.push_back(std::move(head) + Reply.Body);
        Reply.Body = std::string();
        SourceEnded = true;
        flush();
    }

    // Writes what is ready, and finishes once the body has ended and every byte is written. A
    // client that takes a piece slower than the minimum rate is cut off.
    void flush() {
        if (WritingNow) return;
        if (Ready.empty()) {
            if (SourceEnded) finish();
            return; // the next piece is on its way
        }
        Out = std::move(Ready.front());
        Ready.pop_front();
        while (!Ready.empty() && Out.size() + Ready.front().size() <= kJoinBytes) {
            Out += Ready.front();
            Ready.pop_front();
        }
        Phase = TPhase::Writing;
        WritingNow = true;
        TooSlow = false;
        if (S.Limits.MinReplyRate > 0)
            arm(S.Limits.WriteGrace + Ms(Out.size() * 1000 / S.Limits.MinReplyRate), &TConnection::slow);
        asio::async_write(Socket, asio::buffer(Out),
                          [self = shared_from_this()](const error_code& ec, size_t) {
                              if (self->Phase == TPhase::Closed) return;
                              self->WritingNow = false;
                              self->disarm();
                              if (ec) return self->cut(self->TooSlow ? self->slowNote() : "client gone");
                              self->fetch();
                              self->flush();
                          });
    }

    std::string slowNote() const {
        return "cut: the client read the reply slower than " + std::to_string(S.Limits.MinReplyRate) +
               " bytes a second";
    }

    void slow() {
        TooSlow = true;
        error_code ec;
        Socket.cancel(ec);
    }

    // The next piece of a streamed reply, made on a worker while the one before is written; no
    // worker waits on the client, and a reply holds at most two pieces besides the one written.
    void fetch() {
        if (!Source || Fetching || SourceEnded || Ready.size() >= 2) return;
        Fetching = true;
        asio::post(*S.Workers,
                   [self = shared_from_this(), source = Source, work = asio::make_work_guard(S.Io)] {
                       std::string bytes;
                       TStep step;
                       try {
                           step = source->Next(bytes);
                       } catch (const std::exception&) {
                           step = TStep::Cut;
                       }
                       asio::post(self->S.Io, [self, step, bytes = std::move(bytes)]() mutable {
                           self->onPiece(step, std::move(bytes));
                       });
                   });
    }

    void onPiece(TStep step, std::string bytes) {
        if (Phase == TPhase::Closed) return;
        Fetching = false;
        if (step == TStep::Cut) return cut("cut: the statement failed after the reply had begun");
        if (step == TStep::Piece) {
            BodyBytes += bytes.size();
            Ready.push_back(Chunked ? httpwire::Chunk(bytes) : std::move(bytes));
            fetch();
        } else {
            SourceEnded = true;
            if (Chunked) Ready.emplace_back(httpwire::kLastChunk);
        }
        flush();
    }

    void finish() {
        logLine(Reply.Status, BodyBytes, Reply.Note);
        release(std::move(Source));
        Phase = TPhase::Draining;
        error_code ec;
        Socket.shutdown(tcp::socket::shutdown_send, ec);
        arm(kDrainTime, &TConnection::close);
        waitDrain();
    }

    void waitDrain() {
        Socket.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const error_code& waited) {
            if (self->Phase != TPhase::Draining) return;
            if (waited) return self->close();
            error_code ec;
            const size_t n = self->Socket.read_some(asio::buffer(self->S.ReadBuffer), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) return self->waitDrain();
            self->Drained += n;
            if (ec || self->Drained >= kDrainBytes) return self->close();
            self->waitDrain();
        });
    }

    // The reply is broken off: its statement stops, and the connection is reset so that the
    // client cannot take what it got for a whole reply.
    void cut(const std::string& why) {
        logLine(Reply.Status, BodyBytes, why);
        if (Source) Source->Abandon();
        error_code ec;
        Socket.set_option(asio::socket_base::linger(true, 0), ec);
        close();
    }

    // The request did not arrive whole in time.
    void expired() {
        if (Phase != TPhase::Reading) return;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(S.Limits.RequestTimeout).count();
        Reply = THttpReply::Text(408, "Request not received in time\n",
                                 "the request was not whole within " + std::to_string(seconds) + " s");
        logLine(408, Reply.Body.size(), Reply.Note);
        Out = httpwire::Head(Reply, Reader && Reader->HeadDone() ? Reader->Request().Version : 11,
                             static_cast<int64_t>(Reply.Body.size())) +
              Reply.Body;
        error_code ec;
        Socket.write_some(asio::buffer(Out), ec); // as much as goes at once; the client is slow
        close();
    }

    void close() {
        if (Phase == TPhase::Closed) return;
        auto self = shared_from_this();
        Phase = TPhase::Closed;
        disarm();
        error_code ec;
        Socket.close(ec);
        release(std::move(Source));
        S.forget(this, Address);
    }

    // A reply's source ends on a worker: ending it may wait for its statement's threads.
    void release(std::shared_ptr<IReplySource> source) {
        if (source) asio::post(*S.Workers, [source = std::move(source)] {});
    }

    void logLine(int status, uint64_t bytes, const std::string& note) {
        if (Logged || !S.Limits.Log) return;
        Logged = true;
        const long long ms = std::chrono::duration_cast<Ms>(Clock::now() - Accepted).count();
        const std::string method = Reader ? Reader->Request().Method : std::string();
        const std::string path = Reader ? Reader->Request().Path : std::string();
        char line[600];
        std::snprintf(line, sizeof line, "%s %s %s %d %llu bytes %lld ms%s%s%s",
                      endpointText(Address, Port).c_str(), printable(method).c_str(), printable(path).c_str(),
                      status, static_cast<unsigned long long>(bytes), ms, note.empty() ? "" : " (",
                      note.c_str(), note.empty() ? "" : ")");
        S.log(line);
    }

    THttpServer::Impl& S;
    tcp::socket Socket;
    asio::steady_timer Timer;
    unsigned TimerGeneration = 0;
    const std::string Address;
    const int Port;
    const Clock::time_point Accepted = Clock::now();
    TPhase Phase = TPhase::Reading;
    std::unique_ptr<THttpRequestReader> Reader; // made when the first byte comes
    THttpReply Reply;
    std::shared_ptr<IReplySource> Source;
    int Version = 11;
    bool Chunked = false;
    bool TooSlow = false;
    bool Logged = false;
    bool WritingNow = false, Fetching = false, SourceEnded = false;
    std::deque<std::string> Ready; // framed, not yet written
    std::string Out;               // being written
    uint64_t BodyBytes = 0;
    size_t Drained = 0;
};

void THttpServer::Impl::accept() {
    Acceptor.async_accept(
        [this](const error_code& ec, tcp::socket socket) { onAccept(ec, std::move(socket)); });
}

void THttpServer::Impl::refuse(tcp::socket& socket, const std::string& who, const std::string& reason) {
    log(who + " - - 503 0 bytes 0 ms (refused: " + reason + ")");
    THttpReply reply = THttpReply::Text(503, "Too many connections\n");
    const std::string bytes = httpwire::Head(reply, 11, static_cast<int64_t>(reply.Body.size())) + reply.Body;
    error_code ec;
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(bytes), ec);
    socket.shutdown(tcp::socket::shutdown_send, ec);
    socket.close(ec);
}

void THttpServer::Impl::onAccept(const error_code& ec, tcp::socket socket) {
    if (Stopping) return;
    if (ec) {
        if (ec == asio::error::operation_aborted) return;
        if (ec.value() == EMFILE || ec.value() == ENFILE) {
            // Out of file descriptors: wait a moment rather than spin on the listening socket.
            if (Clock::now() - LastFdWarning > std::chrono::seconds(1)) {
                LastFdWarning = Clock::now();
                log("tv-webserver: no file descriptor left for a new connection (limit of open files)");
            }
            Retry.expires_after(kAcceptRetry);
            Retry.async_wait([this](const error_code& e) {
                if (!e && !Stopping) accept();
            });
            return;
        }
        return accept();
    }
    error_code pe;
    const tcp::endpoint peer = socket.remote_endpoint(pe);
    if (pe) return accept();
    const std::string address = peer.address().to_string();
    const int port = peer.port();
    const auto known = PerAddress.find(address);
    const size_t fromThere = known == PerAddress.end() ? 0 : known->second;
    if (Open.size() >= Limits.MaxConnections) {
        refuse(socket, endpointText(address, port),
               "the limit of " + std::to_string(Limits.MaxConnections) + " connections in all");
    } else if (Limits.MaxPerAddress > 0 && fromThere >= Limits.MaxPerAddress) {
        refuse(socket, endpointText(address, port),
               "the limit of " + std::to_string(Limits.MaxPerAddress) + " connections from one address");
    } else {
        auto c = std::make_shared<TConnection>(*this, std::move(socket), address, port);
        Open.emplace(c.get(), c);
        ++PerAddress[address];
        c->Start();
    }
    accept();
}

void THttpServer::Impl::forget(TConnection* c, const std::string& address) {
    auto it = PerAddress.find(address);
    if (it != PerAddress.end() && --it->second == 0) PerAddress.erase(it);
    Open.erase(c);
}

void THttpServer::Impl::stopNow() {
    Stopping = true;
    error_code ec;
    Acceptor.close(ec);
    Retry.cancel();
    std::vector<std::shared_ptr<TConnection>> all;
    all.reserve(Open.size());
    for (auto& [raw, c] : Open)
        all.push_back(c);
    for (auto& c : all)
        c->Close();
}

THttpServer::THttpServer(THttpServerLimits limits, IHttpHandler& handler)
    : FImpl(std::make_unique<Impl>(limits, handler)) {}

THttpServer::~THttpServer() {
    Stop();
}

int THttpServer::Bind(const std::string& address, int port) {
    Impl& s = *FImpl;
    try {
        tcp::resolver resolver(s.Io);
        const auto found = resolver.resolve(address, std::to_string(port), tcp::resolver::passive);
        if (found.empty()) return -1;
        const tcp::endpoint at = *found.begin();
        s.Acceptor.open(at.protocol());
        s.Acceptor.set_option(asio::socket_base::reuse_address(true));
        s.Acceptor.bind(at);
        s.Acceptor.listen(asio::socket_base::max_listen_connections);
        return s.Acceptor.local_endpoint().port();
    } catch (const boost::system::system_error&) {
        error_code ec;
        s.Acceptor.close(ec);
        return -1;
    }
}

void THttpServer::Serve() {
    Impl& s = *FImpl;
    if (!s.Acceptor.is_open() || s.StopAsked) return;
    s.Workers = std::make_unique<asio::thread_pool>(std::max(1u, s.Limits.Workers));
    s.accept();
    s.Io.run();
    s.Workers->join();
}

void THttpServer::Stop() {
    Impl& s = *FImpl;
    s.StopAsked = true;
    asio::post(s.Io, [&s] { s.stopNow(); });
}
