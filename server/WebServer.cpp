#include "WebServer.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "Compression.h"
#include "ErrorPage.h"
#include "FormDecoding.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

AnsiString fieldOrEmpty(const std::vector<TDecodedField>& fields, const char* name) {
    auto v = FormValue(fields, name);
    return v ? *v : AnsiString();
}

} // namespace

struct TReferenceWebServer::Impl {
    httplib::Server server;
};

TReferenceWebServer::TReferenceWebServer(TServerOptions options, ISqlBackend& backend)
    : FOptions(std::move(options)), FBackend(backend), FImpl(std::make_unique<Impl>()) {}

TReferenceWebServer::~TReferenceWebServer() {
    Stop();
}

bool TReferenceWebServer::databaseAllowed(const AnsiString& db) const {
    if (FOptions.AllowAnyDatabase) return true;
    for (const auto& allowed : FOptions.AllowedDatabases)
        if (allowed == db) return true;
    return false;
}

TReferenceWebServer::Reply TReferenceWebServer::HandleLogin(const std::string& body) {
    auto fields = DecodeFormBody(body);
    AnsiString db = fieldOrEmpty(fields, "db");
    bool ok = false;
    if (databaseAllowed(db)) {
        try {
            ok = FBackend.Login(db, fieldOrEmpty(fields, "u"), fieldOrEmpty(fields, "p"));
        } catch (const std::exception&) {
            ok = false;
        }
    }
    return {ok ? "true" : "false", "text/plain"};
}

TReferenceWebServer::Reply TReferenceWebServer::HandleSql(const std::string& body) {
    auto fields = DecodeFormBody(body);
    AnsiString db = fieldOrEmpty(fields, "db");
    try {
        if (!databaseAllowed(db)) throw Exception("Banco de dados n\xE3o permitido neste servidor: " + db);
        auto q = FormValue(fields, "q");
        if (!q || Trim(*q).empty()) throw Exception("Nenhuma instru\xE7\xE3o SQL recebida");
        TStatementResult result = FBackend.Run(db, fieldOrEmpty(fields, "u"), fieldOrEmpty(fields, "p"), *q);
        if (!result.Rows) return {result.Text.empty() ? AnsiString("OK") : result.Text, "text/plain"};
        const unsigned threads = static_cast<unsigned>(std::max(1, FOptions.CompressionThreads));
        std::string packet = FOptions.Format == TPacketFormat::Xml ? EncodeXmlPacket(*result.Rows, threads)
                                                                   : EncodeBinaryPacket(*result.Rows);
        if (fieldOrEmpty(fields, "z") == "true")
            return {CompressReply(packet, FOptions.CompressionLevel, threads), "application/octet-stream"};
        return {std::move(packet),
                FOptions.Format == TPacketFormat::Xml ? "text/xml" : "application/octet-stream"};
    } catch (const std::exception& e) {
        return {ErrorPage(e.what()), "text/html"};
    }
}

int TReferenceWebServer::Bind() {
    auto& srv = FImpl->server;
    srv.new_task_queue = [this] {
        return new httplib::ThreadPool(static_cast<size_t>(std::max(1, FOptions.Threads)));
    };
    srv.set_payload_max_length(FOptions.MaxRequestBytes);
    const std::string prefix = FOptions.BasePath + "/" + FOptions.Module;
    auto handler = [this](bool login) {
        return [this, login](const httplib::Request& req, httplib::Response& res) {
            auto start = std::chrono::steady_clock::now();
            Reply reply = login ? HandleLogin(req.body) : HandleSql(req.body);
            res.set_content(reply.Body, reply.ContentType);
            if (FOptions.LogRequests) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
                std::fprintf(stderr, "%s %s %zu bytes %lld ms\n", req.method.c_str(), req.path.c_str(),
                             res.body.size(), static_cast<long long>(ms.count()));
            }
        };
    };
    srv.Post(prefix + "/login", handler(true));
    srv.Post(prefix + "/sql", handler(false));
    if (FOptions.Port == 0) {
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

void TReferenceWebServer::Stop() {
    if (FImpl) FImpl->server.stop();
}
