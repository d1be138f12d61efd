/*
 * Serves a login check and SQL statements over HTTP POST. A request passes the pre-routing checks,
 * has its body read under a size limit, and goes to HandleLogin or handleSql. handleSql registers
 * the statement with the watch, runs it on the stream's own thread and returns either a whole body
 * or a stream, which sendStream passes on piece by piece. Bind must come before Serve, and Stop
 * cancels the statements before it stops the listener.
 */
#include "WebServer.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "Compression.h"
#include "ErrorPage.h"
#include "FormDecoding.h"
#include "GuardedHttpServer.h"
#include "RunningStatements.h"
#include "StreamedReply.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxReasonBytes = 300;

// A field missing from the form reads as empty, so callers that must tell the two apart use
// FormValue itself.
AnsiString fieldOrEmpty(std::string_view body, const char* name) {
    auto v = FormValue(body, name);
    return v ? *v : AnsiString();
}

// A name without a host part: a path, or a bare alias.
bool isLocalName(const std::string& db) {
    // A leading slash makes a name local even with a colon in it: "/data/a:b" is local,
    // "host:/data/a" is not.
    return db.empty() || db[0] == '/' || db.find(':') == std::string::npos;
}

bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A message as the reason phrase of a status line: one line of printable bytes, cut short.
std::string reasonPhrase(const std::string& message) {
    std::string out;
    for (char c : message) {
        const auto b = static_cast<unsigned char>(c);
        // A line break in the message would end the status line early, so control characters
        // become spaces. Runs of spaces shrink to one and leading ones are dropped: "a\r\n b"
        // gives "a b". Bytes above 0x7F stay as they are.
        const char k = b < 0x20 || b == 0x7F ? ' ' : c;
        if (k == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += k;
        if (out.size() >= kMaxReasonBytes) break;
    }
    // The cut at the length limit or a control character at the end can leave a space behind.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out.empty() ? std::string("Erro") : out;
}

// What the log may show of a request line's parts: printable ASCII, cut short.
std::string printable(const std::string& s) {
    std::string out;
    for (char c : s.substr(0, 200))
        out += c > 0x20 && c < 0x7F ? c : '?';
    return out;
}

} // namespace

// Holds what the public class keeps out of its header: the HTTP server, the watch over the
// statements, and the flag, guarded by stopLock, that the listener was stopped.
struct TReferenceWebServer::Impl {
    Impl(const TServerOptions& o)
        : server(TConnectionLimits{std::chrono::seconds(o.RequestTimeoutSeconds), std::chrono::seconds(5),
                                   64u << 10}),
          statements(std::chrono::seconds(o.StatementTimeoutSeconds), o.MaxReplyBytes) {}
    TGuardedHttpServer server;
    TRunningStatements statements;
    std::mutex stopLock;
    bool listenerStopped = false;
};

TReferenceWebServer::TReferenceWebServer(TServerOptions options, ISqlBackend& backend)
    : FOptions(std::move(options)), FBackend(backend), FImpl(std::make_unique<Impl>(FOptions)) {
    setUp();
}

TReferenceWebServer::~TReferenceWebServer() {
    Stop();
}

// The name must equal a listed one byte for byte; neither case nor path spelling is evened out.
bool TReferenceWebServer::databaseAllowed(const AnsiString& db) const {
    if (FOptions.AllowAnyDatabase) return true;
    for (const auto& allowed : FOptions.AllowedDatabases)
        if (allowed == db) return true;
    return false;
}

// A local name is sent through the database server, which then checks the password. With a
// FirebirdServer of "localhost", "/data/a.fdb" becomes "localhost:/data/a.fdb". A name with a
// host, or any name in the embedded mode, stays as it is.
std::string TReferenceWebServer::ConnectionName(const std::string& database) const {
    if (!isLocalName(database) || FOptions.EmbeddedWithoutPasswordCheck) return database;
    return FOptions.FirebirdServer + ":" + database;
}

// A database that is not allowed, wrong credentials and a backend failure all give the same
// "false", so the client cannot tell them apart.
TReferenceWebServer::Reply TReferenceWebServer::HandleLogin(const std::string& body) {
    AnsiString db = fieldOrEmpty(body, "db");
    bool ok = false;
    if (databaseAllowed(db)) {
        try {
            ok = FBackend.Login(ConnectionName(db), fieldOrEmpty(body, "u"), fieldOrEmpty(body, "p"));
        } catch (const std::exception&) {
            ok = false;
        }
    }
    return {ok ? "true" : "false", "text/plain"};
}

// Runs one statement and returns its reply, whole or as a stream. Errors up to the end of Gather
// become an error reply here; later ones come out of the stream's Next, after this method has
// returned. That is why the closures below own what they use by value or shared pointer.
TReferenceWebServer::Reply TReferenceWebServer::handleSql(const std::string& body, int clientSocket,
                                                          const THttpConnection* connection) {
    // A compressed reply is read as a zlib stream, so a failure goes to such a client in the
    // status line, which it reports; a text reply carries the error page.
    const bool compressed = fieldOrEmpty(body, "z") == "true";
    try {
        AnsiString db = fieldOrEmpty(body, "db");
        if (!databaseAllowed(db)) throw Exception("Banco de dados n\xE3o permitido neste servidor");
        auto q = FormValue(body, "q");
        if (!q || Trim(*q).empty()) throw Exception("Nenhuma instru\xE7\xE3o SQL recebida");

        // From here the control must be given back with End exactly when the run is over: the
        // statement's thread does it, or start does when that thread could not be made.
        std::shared_ptr<TStatementControl> control = FImpl->statements.Begin(clientSocket);
        // Logs the cancel and builds the exception with the reason's text; the caller throws it.
        auto cancelled = [this, control, connection] {
            logCancel(*control, connection);
            return Exception(control->ReasonText(FImpl->statements.Timeout()));
        };
        const unsigned threads = static_cast<unsigned>(std::max(1, FOptions.CompressionThreads));
        TStreamedReply::Settings settings;
        settings.Binary = FOptions.Format == TPacketFormat::Binary;
        settings.Compressed = compressed;
        settings.CompressionLevel = FOptions.CompressionLevel;
        settings.Threads = threads;
        settings.MaxReplyBytes = FOptions.MaxReplyBytes;
        settings.GatherBytes = FOptions.GatherBytes;
        // Called on the taker's thread by the stream, and on the statement's thread for a packet
        // encoded whole. If another reason came first, Cancel keeps it and the message names that
        // one.
        auto tooLarge = [control, cancelled] {
            control->Cancel(TCancelReason::ReplyTooLarge);
            throw cancelled();
        };
        settings.TooLarge = tooLarge;
        // The stream calls this only while the statement still runs, for instance when the client
        // is gone halfway through the reply.
        settings.Abandoned = [control] { control->Cancel(TCancelReason::ClientGone); };
        auto stream = std::make_shared<TStreamedReply>(std::move(settings));
        TStatementRun run{ConnectionName(db),      fieldOrEmpty(body, "u"),
                          fieldOrEmpty(body, "p"), *q,
                          FOptions.ReadWrite,      control.get()};
        auto start = [&](TStreamedReply::TRun statement) {
            try {
                stream->Start(std::move(statement));
            } catch (...) {
                FImpl->statements.End(control); // no thread took the statement
                throw;
            }
        };
        // The captured stream is a plain pointer on purpose. A shared one would be held by the
        // stream's own thread, while the plain one stays valid because the stream's destructor
        // joins that thread first.
        start([this, run, control, cancelled, tooLarge, compressed, threads,
               reply = stream.get()](IRowSink& sink) -> std::optional<TStreamedReply::Whole> {
            // The destructor ends the watch on every way out, by return or by exception. The time
            // limit thus covers the run and not the sending that may follow it.
            struct Ending {
                TRunningStatements& statements;
                const std::shared_ptr<TStatementControl>& control;
                ~Ending() { statements.End(control); }
            } ending{FImpl->statements, control};
            TStatementRun streamed = run;
            streamed.Sink = &sink;
            TStatementResult result;
            try {
                result = FBackend.Run(streamed);
            } catch (const std::exception&) {
                // A cancelled statement usually fails with the database's own error; the client
                // gets the reason for the cancel instead.
                if (control->Cancelled()) throw cancelled();
                throw;
            }
            if (!result.Rows)
                return TStreamedReply::Whole{result.Text.empty() ? AnsiString("OK") : result.Text,
                                             "text/plain"};
            // With no whole reply returned, the stream adds the packet's closing piece itself.
            if (result.Batched) return std::nullopt;
            // Rows that did not come in batches: the packet is written whole.
            std::string packet = FOptions.Format == TPacketFormat::Xml
                                     ? EncodeXmlPacket(*result.Rows, threads)
                                     : EncodeBinaryPacket(*result.Rows);
            // The rows are no longer needed once encoded, so they are let go before compression
            // takes more memory.
            result.Rows.reset();
            // The limit is tested before compression, as it is for batches.
            if (FOptions.MaxReplyBytes != 0 && packet.size() > FOptions.MaxReplyBytes) tooLarge();
            if (compressed) packet = CompressReply(packet, FOptions.CompressionLevel, threads);
            return TStreamedReply::Whole{std::move(packet), reply->ContentType()};
        });
        // Gather rethrows a failure of the statement, which then reaches the catch below while
        // nothing has been sent yet.
        if (auto whole = stream->Gather()) return {std::move(whole->Body), std::move(whole->ContentType)};
        Reply reply{std::string(), stream->ContentType()};
        reply.Stream = std::move(stream);
        // A page can be added to text that was already sent, but not to a zlib stream.
        reply.PageOnFailure = !compressed;
        return reply;
    } catch (const std::exception& e) {
        return errorReply(e.what(), compressed);
    }
}

TReferenceWebServer::Reply TReferenceWebServer::errorReply(const std::string& message, bool compressed) {
    Reply reply{ErrorPage(message), "text/html"};
    if (compressed) {
        reply.Status = 500;
        reply.Reason = reasonPhrase(message);
    }
    return reply;
}

// Runs the statement without a connection: the socket of -1 turns off the watch for a lost client,
// and a streamed reply is collected into one body.
TReferenceWebServer::Reply TReferenceWebServer::HandleSql(const std::string& body) {
    Reply reply = handleSql(body, -1, nullptr);
    if (!reply.Stream) return reply;
    std::string bytes;
    try {
        while (reply.Stream->Next(bytes))
            reply.Body += bytes;
    } catch (const std::exception& e) {
        // The part collected so far is dropped here, whereas a text reply keeps it and gets the
        // page at its end.
        if (!reply.PageOnFailure) return errorReply(e.what(), true);
        reply.Body += ErrorPage(e.what());
    }
    reply.Stream.reset();
    return reply;
}

void TReferenceWebServer::logCancel(const TStatementControl& control, const THttpConnection* c) const {
    if (!FOptions.LogRequests) return;
    // Indexed by TCancelReason, so the order must follow the enum: Timeout is 1, Stopping is 4. A
    // new reason needs an entry here.
    static const char* const kReasons[] = {"", "time limit", "reply size limit", "client gone",
                                           "server stopping"};
    const long long ms =
        c ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c->Started()).count() : 0;
    std::fprintf(stderr, "%s:%d statement cancelled (%s) after %lld ms\n",
                 c ? c->RemoteAddress().c_str() : "-", c ? c->RemotePort() : 0,
                 kReasons[static_cast<int>(control.Reason())], ms);
}

void TReferenceWebServer::setUp() {
    auto& srv = FImpl->server;
    // The library takes ownership of the pool. A setting of 0 or less still gives one thread.
    srv.new_task_queue = [this] {
        return new httplib::ThreadPool(static_cast<size_t>(std::max(1, FOptions.Threads)));
    };
    srv.set_payload_max_length(FOptions.MaxRequestBytes);
    // Nothing a reply holds is ever run or shown as a page of its own by a browser.
    srv.set_default_headers(
        {{"Content-Security-Policy", "default-src 'none'"}, {"X-Content-Type-Options", "nosniff"}});
    // BasePath carries its own leading slash: "/app" and "mod" give "/app/mod/login".
    const std::string prefix = FOptions.BasePath + "/" + FOptions.Module;
    const std::string loginPath = prefix + "/login", sqlPath = prefix + "/sql";

    // Runs once the headers are read, before any of the body is.
    srv.set_pre_routing_handler(
        [this, loginPath, sqlPath](const httplib::Request& req, httplib::Response& res) {
            if (THttpConnection* c = TGuardedHttpServer::Current()) c->HeadersRead();
            // Handled tells the library that the response is complete, so the request never
            // reaches the handlers below.
            auto refuse = [&](int status, const char* text) {
                res.status = status;
                res.set_content(text, "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            };
            if (req.path != loginPath && req.path != sqlPath) return refuse(404, "Not found\n");
            if (req.method != "POST") {
                res.set_header("Allow", "POST");
                return refuse(405, "Only POST is served here\n");
            }
            // Browsers send Origin with every cross-site post; the viewer's client never does.
            if (req.has_header("Origin")) return refuse(403, "Requests from web pages are refused\n");
            if (req.has_header("Content-Encoding"))
                return refuse(415, "Request bodies must not be encoded\n");
            // Finding the text at position 0 is a prefix test, so a boundary parameter after the
            // type makes no difference.
            if (req.get_header_value("Content-Type").rfind("multipart/", 0) == 0)
                return refuse(415, "Multipart bodies are not served here\n");
            // Two lengths, or a length beside chunks, leave it open where the body ends.
            if (req.get_header_value_count("Content-Length") > 1 ||
                (req.has_header("Content-Length") && req.has_header("Transfer-Encoding")))
                return refuse(400, "Ambiguous request length\n");
            // This turns away only a body that announces its size. One sent in chunks has no
            // length here, and the handler counts it while reading.
            if (req.has_header("Content-Length") &&
                req.get_header_value<uint64_t>("Content-Length") > FOptions.MaxRequestBytes)
                return refuse(413, "Request too large\n");
            return httplib::Server::HandlerResponse::Unhandled;
        });

    // Makes the handler for either path. Both read the body and send a whole reply in the same
    // way; only the call in the middle differs.
    auto handler = [this](bool login) {
        return [this, login](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& content) {
            THttpConnection* connection = TGuardedHttpServer::Current();
            std::string body;
            bool tooLarge = false;
            // The length is the client's claim, so the space set aside for it is capped at the
            // allowed maximum.
            if (req.has_header("Content-Length"))
                body.reserve(std::min<size_t>(req.get_header_value<uint64_t>("Content-Length"),
                                              FOptions.MaxRequestBytes));
            const bool read = content([&](const char* data, size_t n) {
                // Tested before appending, so the body never grows past the limit: with a limit of
                // 100 and 90 bytes held, a piece of 20 stops the read.
                if (body.size() + n > FOptions.MaxRequestBytes) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, n);
                return true;
            });
            if (!read) {
                // A failed read has three causes, tried in this order: the limit above, a
                // connection whose time ran out, and a body that broke off.
                res.status = tooLarge ? 413 : connection && connection->Expired() ? 408 : 400;
                res.set_content(tooLarge ? "Request too large\n" : "Incomplete request\n", "text/plain");
                return;
            }
            if (connection) connection->RequestRead();
            Reply reply = login ? HandleLogin(body)
                                : handleSql(body, connection ? connection->Socket() : -1, connection);
            res.status = reply.Status;
            // The reason phrase carries the error text to a client that asked for a compressed
            // reply; it is empty for replies that set none.
            if (connection && !reply.Reason.empty()) connection->SetReason(reply.Status, reply.Reason);
            if (reply.Stream) {
                sendStream(res, reply, connection);
                return;
            }
            if (reply.Body.empty()) {
                res.set_content("", reply.ContentType);
                return;
            }
            // Written from where it lies, so that a large reply is not held twice.
            auto held = std::make_shared<std::string>(std::move(reply.Body));
            if (connection) connection->SetReplyBytes(held->size());
            // The closure shares the body, which therefore lives until the library drops the
            // provider. Each call writes at most 1 MiB, and the library asks again from the new
            // offset.
            res.set_content_provider(held->size(), reply.ContentType,
                                     [held](size_t offset, size_t length, httplib::DataSink& sink) {
                                         return sink.write(held->data() + offset,
                                                           std::min<size_t>(length, 1u << 20));
                                     });
        };
    };
    srv.Post(loginPath, handler(true));
    srv.Post(sqlPath, handler(false));

    srv.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (!FOptions.LogRequests) return;
        THttpConnection* c = TGuardedHttpServer::Current();
        const long long ms =
            c ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c->Started()).count()
              : 0;
        // An IPv6 address holds colons itself, so it goes into brackets to set it off from the
        // port, as in "[::1]:5000".
        const bool v6 = req.remote_addr.find(':') != std::string::npos;
        // A reply sent by a provider leaves res.body empty; its size is then the count kept on the
        // connection.
        const size_t bytes = !res.body.empty() ? res.body.size() : c ? c->ReplyBytes() : 0;
        std::fprintf(stderr, "%s%s%s:%d %s %s %d %zu bytes %lld ms\n", v6 ? "[" : "", req.remote_addr.c_str(),
                     v6 ? "]" : "", req.remote_port, printable(req.method).c_str(),
                     printable(req.path).c_str(), res.status, bytes, ms);
    });
}

namespace {

// What the provider of a streamed reply keeps between its calls.
struct TStreamState {
    std::shared_ptr<TStreamedReply> Stream;
    THttpConnection* Connection = nullptr;
    bool Chunked = false;       // framed in chunks, for a reply whose length is not known
    bool PageOnFailure = false; // a failure ends the body with the error page
    bool Ended = false;
    std::string Bytes;

    // Writes the next bytes of the body, framed; false when the client is gone.
    bool send(httplib::DataSink& sink, std::string_view bytes) {
        // An empty chunk would read "0", which marks the end of a chunked body, so empty pieces
        // are passed over.
        if (bytes.empty()) return true;
        // Counts the body's bytes alone, without the chunk framing, and before it is known whether
        // the write succeeds.
        if (Connection) Connection->SetReplyBytes(Connection->ReplyBytes() + bytes.size());
        if (!Chunked) return sink.write(bytes.data(), bytes.size());
        char size[24];
        // The chunk size is in hexadecimal: 1048576 bytes give "100000". The buffer has room for
        // the 16 digits of a 64-bit size, the line break and the closing zero.
        const int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
        return sink.write(size, static_cast<size_t>(n)) && sink.write(bytes.data(), bytes.size()) &&
               sink.write("\r\n", 2);
    }
    // One call of the provider: the next piece, the end, or the failure. A failure without the
    // page breaks the reply off before its last chunk, which the client reports as a cut reply.
    bool next(httplib::DataSink& sink) {
        if (Ended) {
            sink.done();
            return true;
        }
        try {
            if (Stream->Next(Bytes)) {
                if (send(sink, Bytes)) return true;
                // Without this the statement would go on producing rows for nobody until the
                // stream is destroyed.
                Stream->Abandon(); // the client went away
                return false;
            }
        } catch (const std::exception& e) {
            // After the page has been sent the body ends in the normal way below. Returning false
            // instead makes the library drop the connection.
            if (!PageOnFailure || !send(sink, ErrorPage(e.what()))) return false;
        }
        Ended = true;
        // The zero chunk is the mark of a complete reply, so it is written only when the stream
        // ended or the page was sent.
        if (Chunked && !sink.write("0\r\n\r\n", 5)) return false;
        sink.done();
        return true;
    }
};

} // namespace

// Hands the stream to the library as a content provider. A spooled reply has a known length and
// goes out with it; any other is sent in chunks. The state is shared with the provider's closure,
// which keeps the stream alive after this method returns.
void TReferenceWebServer::sendStream(httplib::Response& res, Reply& reply, THttpConnection* connection) {
    auto state = std::make_shared<TStreamState>();
    state->Stream = std::move(reply.Stream);
    state->Connection = connection;
    const int64_t length = state->Stream->Length();
    // With a length announced, a page would add bytes beyond it, so such a reply is simply cut.
    state->PageOnFailure = reply.PageOnFailure && length < 0;
    if (length >= 0) {
        // Offset and length are ignored because Next gives the bytes strictly in order, and the
        // pieces add up to the announced length.
        res.set_content_provider(static_cast<size_t>(length), reply.ContentType,
                                 [state](size_t, size_t, httplib::DataSink& sink) {
                                     if (state->Ended) return false; // it ended short of its length
                                     return state->next(sink);
                                 });
        return;
    }
    // Framed here rather than by the library, which would compress the chunks for a client that
    // accepts it: the body stays the packet itself. The client's HTTP/1.0 request notwithstanding,
    // chunks are what lets a cut reply be told from a whole one.
    state->Chunked = true;
    res.set_header("Transfer-Encoding", "chunked");
    res.set_content_provider(reply.ContentType,
                             [state](size_t, httplib::DataSink& sink) { return state->next(sink); });
}

// Takes the port without serving yet, so the caller knows the number before Serve blocks.
int TReferenceWebServer::Bind() {
    // Stops the start before any port is open; a host name counts as not loopback here, even one
    // that resolves to it.
    if (FOptions.EmbeddedWithoutPasswordCheck && !isLoopback(FOptions.ListenAddress))
        throw Exception(
            "the embedded engine checks no password: it is only served on a loopback address, not " +
            FOptions.ListenAddress);
    auto& srv = FImpl->server;
    if (FOptions.Port == 0) {
        // Port 0 lets the system choose a free port, and the library returns the chosen one or a
        // negative number. The branch below gives -1 on failure, so one test covers both.
        FPort = srv.bind_to_any_port(FOptions.ListenAddress);
    } else {
        FPort = srv.bind_to_port(FOptions.ListenAddress, FOptions.Port) ? FOptions.Port : -1;
    }
    if (FPort <= 0) throw Exception("N\xE3o foi poss\xEDvel escutar em " + FOptions.ListenAddress);
    return FPort;
}

void TReferenceWebServer::Serve() {
    FImpl->server.listen_after_bind();
}

// May be called more than once, as the destructor calls it again after an explicit Stop.
void TReferenceWebServer::Stop() {
    if (!FImpl) return;
    // Statements go first: a handler thread may be waiting for one, and the listener can only wind
    // down once its handlers return. Statements that begin after this are cancelled at once.
    FImpl->statements.CancelAll(TCancelReason::Stopping);
    {
        // The library's stop may run once, and only once it is listening.
        std::lock_guard<std::mutex> guard(FImpl->stopLock);
        // The flag is set only after a real stop, so a Stop that comes before the server listens
        // leaves a later one free to do it.
        if (!FImpl->listenerStopped && FImpl->server.is_running()) {
            FImpl->server.stop();
            FImpl->listenerStopped = true;
        }
    }
    FImpl->server.ShutdownConnections();
}

std::string TReferenceWebServer::HandleRequestBytes(std::string request) {
    return FImpl->server.HandleRequestBytes(std::move(request));
}
