// Fuzzes the web server's handling of one raw HTTP request, from the request line to the reply,
// over a database that is not there: a backend that answers from memory. Every request gets a
// well-formed status line or nothing, and a body framed as its head says (never in chunks for an
// HTTP/1.0 request); nothing crashes, hangs or grows without bound.
#include <cstdlib>
#include <string>

#include "SqlBackend.h"
#include "WebServer.h"
#include "platform/core/Exception.h"
#include "platform/dataset/DataPacket.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// One row for a statement that begins with S, the error of a database for anything else.
class TMemoryBackend : public ISqlBackend {
public:
    bool Login(const AnsiString&, const AnsiString& user, const AnsiString& password) override {
        return user == "ana" && password == "segredo";
    }
    TStatementResult Run(const TStatementRun& run) override {
        if (run.Sql.empty() || run.Sql[0] != 'S')
            throw Exception("Token unknown <" + run.Sql.substr(0, 40) + ">");
        auto packet = std::make_shared<TDataPacket>();
        packet->AddField(TFieldDesc("N", ftInteger));
        packet->Column(0).AppendInt32(static_cast<int32_t>(run.Sql.size()));
        packet->CommitRow();
        TStatementResult result;
        result.Rows = packet;
        return result;
    }
};

TServerOptions options() {
    TServerOptions o;
    o.AllowedDatabases = {"/base.fdb"};
    o.LogRequests = false;
    o.MaxRequestBytes = 1 << 16;
    return o;
}

TReferenceWebServer& server() {
    static TMemoryBackend backend;
    static TReferenceWebServer instance(options(), backend);
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string request(reinterpret_cast<const char*>(data), size);
    const std::string reply = server().HandleRequestBytes(request);
    Check(reply.empty() || reply.compare(0, 9, "HTTP/1.1 ") == 0);
    Check(reply.size() < (1u << 20));
    if (reply.empty()) return 0;
    // The body ends where the head says: its length, or (HTTP/1.1 only) its last chunk.
    const size_t end = reply.find("\r\n\r\n");
    Check(end != std::string::npos);
    const std::string head = reply.substr(0, end + 2);
    const size_t length = head.find("\r\nContent-Length: ");
    if (length != std::string::npos) {
        Check(head.find("Transfer-Encoding") == std::string::npos);
        Check(std::strtoull(head.c_str() + length + 18, nullptr, 10) == reply.size() - end - 4);
    } else {
        const size_t line = request.find("\r\n");
        Check(line == std::string::npos || line < 8 || request.compare(line - 8, 8, "HTTP/1.0") != 0);
        Check(head.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos);
        Check(reply.compare(reply.size() - 5, 5, "0\r\n\r\n") == 0);
    }
    return 0;
}
