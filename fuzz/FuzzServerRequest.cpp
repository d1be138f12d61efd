// Fuzzes the web server's handling of one raw HTTP request, from the request line to the reply,
// over a database that is not there: a backend that answers from memory. Every request gets a
// well-formed status line or nothing; nothing crashes, hangs or grows without bound.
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
    const std::string reply =
        server().HandleRequestBytes(std::string(reinterpret_cast<const char*>(data), size));
    Check(reply.empty() || reply.compare(0, 9, "HTTP/1.1 ") == 0);
    Check(reply.size() < (1u << 20));
    return 0;
}
