#include "WebServer.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "Compression.h"
#include "ErrorPage.h"
#include "FormDecoding.h"
#include "HttpServer.h"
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

// A streamed reply as the connection sends it: a failure once it has begun ends a text reply of
// unknown length with the error page (which the client searches for), and cuts any other.
class TStreamSource : public IReplySource {
public:
    TStreamSource(std::shared_ptr<TStreamedReply> stream, bool pageOnFailure,
                  std::shared_ptr<const void> place)
        : FPlace(std::move(place)), FStream(std::move(stream)),
          FPageOnFailure(pageOnFailure && FStream->Length() < 0) {}
    int64_t Length() const override { return FStream->Length(); }
    TStep Next(std::string& bytes) override {
        if (FEnded) return TStep::End;
        try {
            if (FStream->Next(bytes)) return TStep::Piece;
        } catch (const std::exception& e) {
            if (!FPageOnFailure) return TStep::Cut;
            FEnded = true;
            bytes = ErrorPage(e.what());
            return TStep::Piece;
        }
        FEnded = true;
        return TStep::End;
    }
    void Abandon() override { FStream->Abandon(); }

private:
    std::shared_ptr<const void> FPlace; // given back once the stream and its threads are gone
    std::shared_ptr<TStreamedReply> FStream;
    const bool FPageOnFailure;
    bool FEnded = false;
};

THttpServerLimits limitsOf(const TServerOptions& o) {
    THttpServerLimits l;
    l.RequestTimeout = std::chrono::seconds(o.RequestTimeoutSeconds);
    l.MaxBodyBytes = o.MaxRequestBytes;
    l.MaxConnections = std::max<size_t>(1, o.MaxConnections);
    l.MaxPerAddress = o.MaxConnectionsPerAddress;
    l.MinReplyRate = o.MinReplyRate;
    l.Workers = static_cast<unsigned>(std::max(1, o.Threads));
    l.Log = o.LogRequests;
    return l;
}

} // namespace

struct TReferenceWebServer::Impl {
    Impl(const TServerOptions& o, IHttpHandler& handler)
        : statements(std::chrono::seconds(o.StatementTimeoutSeconds), o.MaxReplyBytes),
          server(limitsOf(o), handler) {}
    TRunningStatements statements;
    std::atomic<size_t> replies{0}; // statements whose replies are on their way
    THttpServer server;
};

TReferenceWebServer::TReferenceWebServer(TServerOptions options, ISqlBackend& backend)
    : FOptions(std::move(options)), FBackend(backend),
      FImpl(std::make_unique<Impl>(FOptions, static_cast<IHttpHandler&>(*this))) {}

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

TReferenceWebServer::Reply TReferenceWebServer::handleSql(const std::string& body,
                                                          const THttpRequest* request) {
    // A compressed reply is read as a zlib stream, so a failure goes to such a client in the
    // status line, which it reports; a text reply carries the error page.
    const bool compressed = fieldOrEmpty(body, "z") == "true";
    std::shared_ptr<TStatementControl> control;
    try {
        AnsiString db = fieldOrEmpty(body, "db");
        if (!databaseAllowed(db)) throw Exception("Banco de dados n\xE3o permitido neste servidor");
        auto q = FormValue(body, "q");
        if (!q || Trim(*q).empty()) throw Exception("Nenhuma instru\xE7\xE3o SQL recebida");

        // A reply holds its statement's threads and attachment until its last byte is sent,
        // however slowly its client reads: the statements on their way are bounded.
        const size_t before = FImpl->replies.fetch_add(1);
        auto place = std::shared_ptr<const void>(nullptr, [this](const void*) { --FImpl->replies; });
        if (FOptions.MaxStatements != 0 && before >= FOptions.MaxStatements) {
            Reply busy =
                errorReply("O servidor est\xE1 ocupado com " + std::to_string(FOptions.MaxStatements) +
                               " instru\xE7\xF5"
                               "es em andamento; tente de novo em instantes",
                           true);
            busy.Status = 503;
            busy.Note =
                "refused: the limit of " + std::to_string(FOptions.MaxStatements) + " statements at once";
            return busy;
        }
        control = FImpl->statements.Begin(request ? request->Socket : -1);
        // The statement may outlive the connection (it stops at its next batch): what the log
        // says of the client is kept here.
        std::shared_ptr<const THttpRequest> client;
        if (request) {
            auto c = std::make_shared<THttpRequest>();
            c->RemoteAddress = request->RemoteAddress;
            c->RemotePort = request->RemotePort;
            c->Accepted = request->Accepted;
            client = std::move(c);
        }
        auto cancelled = [this, control, client] {
            logCancel(*control, client.get());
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
        auto tooLarge = [control, cancelled] {
            control->Cancel(TCancelReason::ReplyTooLarge);
            throw cancelled();
        };
        settings.TooLarge = tooLarge;
        settings.Abandoned = [control] { control->Cancel(TCancelReason::ClientGone); };
        settings.DiskFull = [control] { control->Cancel(TCancelReason::DiskFull); };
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
        start([this, run, control, cancelled, tooLarge, compressed, threads,
               reply = stream.get()](IRowSink& sink) -> std::optional<TStreamedReply::Whole> {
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
                if (control->Cancelled()) throw cancelled();
                throw;
            }
            if (!result.Rows)
                return TStreamedReply::Whole{result.Text.empty() ? AnsiString("OK") : result.Text,
                                             "text/plain"};
            if (result.Batched) return std::nullopt;
            // Rows that did not come in batches: the packet is written whole.
            std::string packet = FOptions.Format == TPacketFormat::Xml
                                     ? EncodeXmlPacket(*result.Rows, threads)
                                     : EncodeBinaryPacket(*result.Rows);
            result.Rows.reset();
            if (FOptions.MaxReplyBytes != 0 && packet.size() > FOptions.MaxReplyBytes) tooLarge();
            if (compressed) packet = CompressReply(packet, FOptions.CompressionLevel, threads);
            return TStreamedReply::Whole{std::move(packet), reply->ContentType()};
        });
        if (auto whole = stream->Gather()) return {std::move(whole->Body), std::move(whole->ContentType)};
        Reply reply{std::string(), stream->ContentType()};
        reply.Stream = std::move(stream);
        reply.Place = std::move(place);
        reply.PageOnFailure = !compressed;
        return reply;
    } catch (const std::exception& e) {
        Reply failed = errorReply(e.what(), compressed);
        // The request's own line says so too, whether or not its statement was still running.
        if (control && control->Reason() == TCancelReason::DiskFull) failed.Note = "disk full while spooling";
        return failed;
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

TReferenceWebServer::Reply TReferenceWebServer::HandleSql(const std::string& body) {
    Reply reply = handleSql(body, nullptr);
    if (!reply.Stream) return reply;
    std::string bytes;
    try {
        while (reply.Stream->Next(bytes))
            reply.Body += bytes;
    } catch (const std::exception& e) {
        if (!reply.PageOnFailure) return errorReply(e.what(), true);
        reply.Body += ErrorPage(e.what());
    }
    reply.Stream.reset();
    return reply;
}

void TReferenceWebServer::logCancel(const TStatementControl& control, const THttpRequest* c) const {
    if (!FOptions.LogRequests) return;
    static const char* const kReasons[] = {
        "", "time limit", "reply size limit", "client gone", "server stopping", "disk full while spooling"};
    const long long ms =
        c ? std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c->Accepted).count() : 0;
    std::fprintf(stderr, "%s:%d statement cancelled (%s) after %lld ms\n", c ? c->RemoteAddress.c_str() : "-",
                 c ? c->RemotePort : 0, kReasons[static_cast<int>(control.Reason())], ms);
}

std::optional<THttpReply> TReferenceWebServer::Check(const THttpRequest& req) {
    const std::string prefix = FOptions.BasePath + "/" + FOptions.Module;
    if (req.Path != prefix + "/login" && req.Path != prefix + "/sql")
        return THttpReply::Text(404, "Not found\n");
    if (req.Method != "POST") {
        THttpReply r = THttpReply::Text(405, "Only POST is served here\n");
        r.Headers.emplace_back("Allow", "POST");
        return r;
    }
    // Browsers send Origin with every cross-site post; the viewer's client never does.
    if (req.Header("Origin")) return THttpReply::Text(403, "Requests from web pages are refused\n");
    if (req.Header("Content-Encoding")) return THttpReply::Text(415, "Request bodies must not be encoded\n");
    if (req.Header("Content-Type").value_or("").rfind("multipart/", 0) == 0)
        return THttpReply::Text(415, "Multipart bodies are not served here\n");
    return std::nullopt;
}

THttpReply TReferenceWebServer::Answer(const THttpRequest& req) {
    const bool login = req.Path == FOptions.BasePath + "/" + FOptions.Module + "/login";
    Reply reply = login ? HandleLogin(req.Body) : handleSql(req.Body, &req);
    THttpReply out;
    out.Status = reply.Status;
    out.Reason = std::move(reply.Reason);
    out.ContentType = std::move(reply.ContentType);
    out.Note = std::move(reply.Note);
    if (reply.Stream)
        out.Source = std::make_shared<TStreamSource>(std::move(reply.Stream), reply.PageOnFailure,
                                                     std::move(reply.Place));
    else
        out.Body = std::move(reply.Body);
    return out;
}

int TReferenceWebServer::Bind() {
    if (FOptions.EmbeddedWithoutPasswordCheck && !isLoopback(FOptions.ListenAddress))
        throw Exception(
            "the embedded engine checks no password: it is only served on a loopback address, not " +
            FOptions.ListenAddress);
    FPort = FImpl->server.Bind(FOptions.ListenAddress, FOptions.Port);
    if (FPort <= 0) throw Exception("N\xE3o foi poss\xEDvel escutar em " + FOptions.ListenAddress);
    return FPort;
}

void TReferenceWebServer::Serve() {
    FImpl->server.Serve();
}

void TReferenceWebServer::Stop() {
    if (!FImpl) return;
    FImpl->statements.CancelAll(TCancelReason::Stopping);
    FImpl->server.Stop();
}

std::string TReferenceWebServer::HandleRequestBytes(const std::string& request) {
    return httpwire::AnswerInMemory(*this, request, THttpServerLimits{}.MaxHeaderBytes,
                                    FOptions.MaxRequestBytes);
}
