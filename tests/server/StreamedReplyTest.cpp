// Replies larger than what the server gathers before it sends: served over loopback while their
// statement runs, they carry the bytes of the whole packet in every form; a statement that fails
// once the reply is on its way cuts it, and the client says so.
#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>
#include <random>
#include <thread>

#include "FirebirdBackend.h"
#include "RawHttp.h"
#include "WebServer.h"
#include "data/OKVAppDataSet.h"
#include "platform/core/Exception.h"
#include "platform/http/FormBody.h"
#include "platform/http/HttpClient.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/ui/MessageBox.h"
#include "support/firebird/TempDatabase.h"

namespace {

// Rows of every kind the movement table holds, some of their texts NULL: 200 x 200 of them.
const char* const kRows =
    "SELECT a.ID, b.DATA, b.HORA, b.QUANTIDADE, b.ESTOQUE_ANTERIOR, b.OPERACAO, "
    "CASE WHEN MOD(a.ID + b.ID, 7) = 0 THEN NULL ELSE b.USUARIO END AS USUARIO, b.PROCESSO "
    "FROM MOV_PRODUTOS a, MOV_PRODUTOS b ORDER BY a.ID, b.ID";
constexpr int kMovements = 200;

std::string inflated(const std::string& in) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    std::string out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// The backend's statement, failing with the database's message at its third batch of rows.
class FailingMidway : public TFirebirdBackend {
public:
    struct Sink : IRowSink {
        IRowSink* Inner = nullptr;
        int Batches = 0;
        bool Columns(const TDataPacket& fields, const std::vector<size_t>& maxValueBytes) override {
            return Inner->Columns(fields, maxValueBytes);
        }
        void Batch(TDataPacket rows) override {
            if (++Batches == 3) throw Exception("Conex\xE3o perdida com o banco de dados");
            Inner->Batch(std::move(rows));
        }
    };
    TStatementResult Run(const TStatementRun& run) override {
        Sink sink;
        sink.Inner = run.Sink;
        TStatementRun failing = run;
        if (run.Sink) failing.Sink = &sink;
        return TFirebirdBackend::Run(failing);
    }
};

class StreamedReplies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<demodb::Movement> rows;
        std::mt19937 rng(11);
        for (int i = 1; i <= kMovements; ++i)
            rows.push_back({i,
                            15,
                            {2024, 1 + i % 12, 1 + i % 28},
                            {i % 24, i % 60, i % 60},
                            int(rng() % 2000) - 1000,
                            0,
                            0,
                            "VEN",
                            "usu\xE1rio " + std::to_string(i),
                            "10.0.0." + std::to_string(i % 250),
                            std::string(size_t(rng() % 60), 'p') + "&<\"'"});
        db = new tvtest::TempDatabase({{15, "PARAFUSO", "CINZA", "PECA", 15}}, rows);
    }
    static void TearDownTestSuite() {
        delete db;
        db = nullptr;
    }
    void TearDown() override { stop(); }

    void serve(TPacketFormat format, ISqlBackend& backend) {
        stop();
        TServerOptions o;
        o.AllowedDatabases = {db->path()};
        o.EmbeddedWithoutPasswordCheck = true;
        o.Format = format;
        o.LogRequests = false;
        server = std::make_unique<TReferenceWebServer>(o, backend);
        port = server->Bind();
        serving = std::thread([this] { server->Serve(); });
    }
    void stop() {
        if (!server) return;
        server->Stop();
        serving.join();
        server.reset();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    static std::vector<TFormField> fields(bool compressed) {
        return {{"z", compressed ? "true" : "false"},
                {"db", db->path()},
                {"u", "SYSDBA"},
                {"p", ""},
                {"q", kRows}};
    }
    // The packet as the writers make it of the whole result.
    std::string wholePacket(TPacketFormat format) {
        TStatementRun run{db->path(), "SYSDBA", "", kRows};
        const TStatementResult result = plain.Run(run);
        return format == TPacketFormat::Xml ? EncodeXmlPacket(*result.Rows)
                                            : EncodeBinaryPacket(*result.Rows);
    }
    // The raw reply to the post in that HTTP version, read until the server closes.
    std::string rawReply(bool compressed, const char* version) const {
        std::string request = tvtest::FormPost("/iokvwebserver.dll/sql", EncodeFormBody(fields(compressed)));
        request.replace(request.find(" HTTP/1.0\r\n"), 9, std::string(" ") + version);
        return tvtest::RawExchange(port, request);
    }
    static tvtest::TempDatabase* db;
    TFirebirdBackend plain;
    std::unique_ptr<TReferenceWebServer> server;
    std::thread serving;
    int port = 0;
};

tvtest::TempDatabase* StreamedReplies::db = nullptr;

} // namespace

TEST_F(StreamedReplies, CarryTheBytesOfTheWholePacketInEveryForm) {
    for (TPacketFormat format : {TPacketFormat::Xml, TPacketFormat::Binary}) {
        const bool xml = format == TPacketFormat::Xml;
        SCOPED_TRACE(xml ? "XML" : "binary");
        const std::string packet = wholePacket(format);
        ASSERT_GT(packet.size(), 2u << 20); // past what is gathered before sending
        ASSERT_EQ(DecodeDataPacket(packet)->RowCount(), uint32_t(kMovements * kMovements));
        serve(format, plain);
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(compressed ? "compressed" : "plain");
            THttpClient http;
            const std::string body = http.Post(url() + "/iokvwebserver.dll/sql", fields(compressed));
            EXPECT_TRUE((compressed ? inflated(body) : body) == packet);
            // As a plain socket client reads it. XML goes out as its rows are read: to HTTP/1.1 in
            // chunks, to HTTP/1.0 (which has none) ended by the close of the connection. The
            // binary form's head carries the row count, so it goes out whole, with its length.
            for (const char* version : {"HTTP/1.0", "HTTP/1.1"}) {
                SCOPED_TRACE(version);
                const bool chunked = xml && std::string(version) == "HTTP/1.1";
                const std::string reply = rawReply(compressed, version);
                const size_t end = reply.find("\r\n\r\n");
                ASSERT_NE(end, std::string::npos);
                const std::string head = reply.substr(0, end + 2);
                EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
                EXPECT_EQ(head.find("Transfer-Encoding: chunked\r\n") != std::string::npos, chunked) << head;
                EXPECT_EQ(head.find("Content-Length: ") != std::string::npos, !xml) << head;
                EXPECT_EQ(head.find("Content-Encoding"), std::string::npos) << head;
                std::string content = reply.substr(end + 4);
                if (chunked) {
                    std::string joined;
                    size_t at = 0;
                    for (;;) {
                        const size_t line = content.find("\r\n", at);
                        ASSERT_NE(line, std::string::npos);
                        const size_t size = std::stoul(content.substr(at, line - at), nullptr, 16);
                        if (size == 0) {
                            EXPECT_EQ(content.substr(line), "\r\n\r\n"); // the last chunk ends it
                            break;
                        }
                        joined += content.substr(line + 2, size);
                        at = line + 2 + size + 2;
                    }
                    content = joined;
                }
                if (!xml) {
                    EXPECT_NE(head.find("Content-Length: " + std::to_string(content.size()) + "\r\n"),
                              std::string::npos);
                }
                EXPECT_TRUE((compressed ? inflated(content) : content) == packet);
            }
        }
    }
}

TEST_F(StreamedReplies, AStatementThatFailsOnceTheReplyIsOnItsWayCutsIt) {
    FailingMidway failing;
    serve(TPacketFormat::Xml, failing);
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes scope(boxes);
    TOKVAppDataSet data("Qry_Consulta");
    data.URL = url();
    data.DataBaseName = db->path();
    data.User = "SYSDBA";

    // A text reply ends with the error page, which the client shows with the database's message.
    THttpClient http;
    const std::string text = http.Post(url() + "/iokvwebserver.dll/sql", fields(false));
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_GT(text.size(), 1u << 20);
    EXPECT_EQ(data.ExtractServerMessage(text), "Conex\xE3o perdida com o banco de dados");
    data.ExecuteRemote(kRows, false);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Conex\xE3o perdida com o banco de dados");
    EXPECT_FALSE(data.Active());

    // A compressed reply cannot carry the page: it is broken off before its last chunk.
    try {
        http.Post(url() + "/iokvwebserver.dll/sql", fields(true));
        ADD_FAILURE() << "a cut compressed reply was taken as a whole one";
    } catch (const EHttpError& e) {
        EXPECT_NE(e.Message().find("A resposta do servidor chegou incompleta"), std::string::npos)
            << e.Message();
    }
    data.Compressed = true;
    EXPECT_THROW(data.ExecuteRemote(kRows, false), EHttpError);
    EXPECT_FALSE(data.Active());

    // The server serves on.
    serve(TPacketFormat::Xml, plain);
    data.URL = url();
    data.ExecuteRemote(kRows, false);
    EXPECT_EQ(data.RecordCount(), kMovements * kMovements);
}
