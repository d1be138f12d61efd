// The web path end to end: what goes on the wire (fields, encoding, address, compression
// choice, proxy), what Execute of a query in web-server mode ends with, and the failures that
// reach the caller before or instead of a reply.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "faults/RawServer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "support/common/Loopback.h"
#include "web/Packets.h"
#include "web/ScriptedServer.h"

namespace {

using namespace packets;

const char* const kMovementSql = "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, OPERACAO, "
                                 "ENDERECO, PROCESSO, USUARIO FROM MOV_PRODUTOS\r\n"
                                 "WHERE (CODIGO = :xCODIGO) AND (DATA BETWEEN :xDATA1 AND :xDATA2)\r\n"
                                 "ORDER BY DATA, HORA\r\n";

// A database in web-server mode whose settings point at the scripted server, and the window's
// pieces around a query: transaction, recorded boxes and wait windows.
class WebPath : public ::testing::Test {
protected:
    WebPath() {
        database.UseRegProps = false;
        TLumoMultiTierProps& s = database.LumoMultiTierProps();
        s.Active = true;
        s.URL = server.Url();
        s.ShowWait = true;
        database.DatabaseName = "c:\\dados\\base.fdb";
        database.Params.Add("user_name=ana");
        database.Params.Add("password=minha senha");
        transaction.SetDefaultDatabase(&database);
        query.Database = &database;
        query.Transaction = &transaction;
        FormatSettings().DateSeparator = '/';
    }
    ~WebPath() override { FormatSettings() = FSavedSettings; }

    void SetMovementQuery() {
        query.Close();
        query.SQL().Clear();
        query.SQL().SetText(kMovementSql);
        query.ParamByName("xCodigo").SetAsInteger(15);
        query.ParamByName("xData1").SetAsDateTime(EncodeDate(2024, 1, 1) + EncodeTime(13, 30, 0, 0));
        query.ParamByName("xData2").SetAsDateTime(EncodeDate(2024, 1, 31) + EncodeTime(8, 0, 0, 0));
    }
    void SetQuery(const std::string& sql) {
        query.Close();
        query.SQL().SetText(sql);
    }
    // Execute; the error's message, if any.
    std::optional<std::string> Execute() {
        try {
            query.Execute();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::nullopt;
    }

    TFormatSettings FSavedSettings = FormatSettings();
    RecordingWaitWindows waits;
    ScopedWaitWindows waitGuard{waits};
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes boxGuard{boxes};
    ScriptedServer server{&waits};
    TLumoIBDatabase database{"AIBOKV"};
    TLumoIBTransaction transaction{"Tra_Consulta"};
    TLumoIBQuery query{"Qry_Consulta"};
};

TEST_F(WebPath, MovementQueryOnTheWire) {
    server.Play(200, kXml);
    SetMovementQuery();
    ASSERT_EQ(Execute(), std::nullopt);

    const TRecordedRequest r = server.Last();
    EXPECT_EQ(r.Target, "/iokvwebserver.dll/sql");
    EXPECT_EQ(r.Version, "HTTP/1.0");
    EXPECT_EQ(r.ContentType, "application/x-www-form-urlencoded");
    const std::string head =
        "z=false&db=c%3A%5Cdados%5Cbase%2Efdb&u=ana&p=minha+senha&q=SELECT+DATA%2C+HORA%2C";
    EXPECT_EQ(r.Body.substr(0, head.size()), head);
    ASSERT_FALSE(r.Body.empty());
    EXPECT_EQ(r.Body.back(), '&');
    ASSERT_EQ(r.Fields.size(), 5u);
    EXPECT_EQ(r.Fields[0].first, "z");
    EXPECT_EQ(r.Fields[4].first, "q");
    EXPECT_NE(r.Field("q").find("FROM MOV_PRODUTOS  WHERE (CODIGO = 15) AND "
                                "(DATA BETWEEN '01/01/2024' AND '01/31/2024')  ORDER BY DATA, HORA  "),
              std::string::npos)
        << r.Field("q");
    EXPECT_EQ(waits.Open, 0);
    EXPECT_EQ(r.WaitWindowsOpen, 1);
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(WebPath, CredentialsAndAddressAsSent) {
    struct {
        const char* Url;
        const char* Password;
        const char* Target;
        const char* Part;
    } cases[] = {
        {"", "minha senha", "/iokvwebserver.dll/sql", "&p=minha+senha&q="},
        {"", "", "/iokvwebserver.dll/sql", "&u=ana&p=&q="},
        {"", "a\xE7\xE3o&=%+", "/iokvwebserver.dll/sql", "&p=a%E7%E3o%26%3D%25%2B&q="},
        {"/", "x", "//iokvwebserver.dll/sql", "&p=x&q="},
    };
    server.Play(200, kXml);
    for (const auto& c : cases) {
        database.LumoMultiTierProps().URL = server.Url() + c.Url;
        database.Params.SetValue("password", c.Password);
        SetQuery("SELECT ID FROM T");
        EXPECT_EQ(Execute(), std::nullopt);
        const TRecordedRequest r = server.Last();
        EXPECT_EQ(r.Target, c.Target);
        EXPECT_NE(r.Body.find(c.Part), std::string::npos) << r.Body;
        EXPECT_EQ(r.Field("p"), c.Password);
    }
}

TEST_F(WebPath, OnlySelectsAskForCompression) {
    struct {
        const char* Sql;
        const char* Z;
    } cases[] = {
        {"SELECT ID FROM T", "true"},
        {"  \r\n\t select ID FROM T", "true"},
        {"Select\r\nID FROM T", "true"}, // line breaks are spaces once the parameters are in
        {"select\tID FROM T", "false"},
        {"/* lista */ SELECT ID FROM T", "false"},
        {"-- lista\r\nSELECT ID FROM T", "false"},
        {"(SELECT ID FROM T)", "false"},
        {"SELECTED", "false"},
        {"select", "false"},
        {"UPDATE T SET ID = 1", "false"},
        {"EXECUTE PROCEDURE P", "false"},
    };
    database.LumoMultiTierProps().Compressed = true;
    // An empty reply: the compressed way keeps the rows, the text way is empty or ignored.
    server.Play(200, "");
    for (const auto& c : cases) {
        query.LoadPacketBytes(kPrevious, DecodeDataPacket);
        query.Close();
        SetQuery(c.Sql);
        Execute();
        EXPECT_EQ(server.Last().Field("z"), c.Z) << c.Sql;
    }
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(WebPath, NeverStartsATransaction) {
    server.Play(200, kXml);
    transaction.SetActive(false);
    transaction.SetActive(true);
    SetMovementQuery();
    ASSERT_EQ(Execute(), std::nullopt);
    EXPECT_FALSE(transaction.InTransaction());
    EXPECT_FALSE(transaction.Active());
    EXPECT_FALSE(database.Connected()); // not touched: no login either
    ASSERT_EQ(server.Count(), 1u);
    EXPECT_EQ(server.Last().Target, "/iokvwebserver.dll/sql");
}

TEST_F(WebPath, ErrorPageLeavesThePreviousRows) {
    server.Play(200, kXml);
    SetMovementQuery();
    ASSERT_EQ(Execute(), std::nullopt);
    server.Play(200, ErrorPage("Tabela inexistente"));
    SetMovementQuery();
    ASSERT_EQ(Execute(), std::nullopt);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Title, "Erro");
    EXPECT_EQ(boxes.Boxes[0].Text, "Tabela inexistente");
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName("NAME").AsString(), "Apple");

    // A statement that is not a select also leaves them.
    server.Play(200, "ok");
    SetQuery("UPDATE T SET ID = 1");
    ASSERT_EQ(Execute(), std::nullopt);
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(waits.Open, 0);
}

TEST_F(WebPath, NoRowsToShowEndsWithTheMissingDataError) {
    const std::string missing = "Qry_Consulta: Provedor de dados ou base de dados perdidos";
    // The error page when the query never held rows.
    server.Play(200, ErrorPage("Tabela inexistente"));
    SetMovementQuery();
    EXPECT_EQ(Execute(), missing);
    EXPECT_EQ(boxes.Boxes.size(), 1u);

    // An empty reply to a select drops the rows held before.
    server.Play(200, kXml);
    SetMovementQuery();
    ASSERT_EQ(Execute(), std::nullopt);
    server.Play(200, "");
    SetMovementQuery();
    EXPECT_EQ(Execute(), missing);
    EXPECT_FALSE(query.Active());

    // A compressed empty reply opens on the rows kept, or fails the same way without them.
    database.LumoMultiTierProps().Compressed = true;
    EXPECT_EQ(Execute(), missing);
    server.Play(200, Compress(kXml));
    ASSERT_EQ(Execute(), std::nullopt);
    server.Play(200, "");
    ASSERT_EQ(Execute(), std::nullopt);
    EXPECT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(waits.Open, 0);
}

TEST_F(WebPath, UnloadableReplyIsShownThenFailsTheOpen) {
    server.Play(200, "resposta qualquer");
    SetMovementQuery();
    const std::optional<std::string> error = Execute();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("Pacote de dados inv\xE1lido", 0), 0u) << *error;
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Text, *error + "\r\r");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(waits.Open, 0);
}

TEST_F(WebPath, SettingsAndCredentialsAreCopiedAtEveryExecute) {
    server.Play(200, kXml);
    database.LumoMultiTierProps().ShowWait = false;
    SetQuery("SELECT ID FROM T");
    ASSERT_EQ(Execute(), std::nullopt);
    EXPECT_EQ(waits.Shown, 0);
    EXPECT_EQ(server.Last().WaitWindowsOpen, 0);

    database.Params.SetValue("user_name", "bia");
    database.DatabaseName = "srv:/dados/outra.fdb";
    database.LumoMultiTierProps().WebServer = "outro.dll";
    database.LumoMultiTierProps().ShowWait = true;
    ASSERT_EQ(Execute(), std::nullopt);
    const TRecordedRequest r = server.Last();
    EXPECT_EQ(r.Target, "/outro.dll/sql");
    EXPECT_EQ(r.Field("u"), "bia");
    EXPECT_EQ(r.Field("db"), "srv:/dados/outra.fdb");
    EXPECT_EQ(waits.Shown, 1);
    EXPECT_EQ(r.WaitWindowsOpen, 1);
}

// Failures before or instead of a reply: the error passes on and the wait window is gone.
TEST_F(WebPath, FailuresPassToTheCallerWithoutTheWaitWindow) {
    server.Play(200, kXml);
    SetMovementQuery();
    ASSERT_EQ(Execute(), std::nullopt);

    // A value that has no literal of its parameter's kind: nothing sent, the query as it was.
    query.SQL().SetText("SELECT ID FROM T WHERE ID = :x");
    query.ParamByName("x").SetAsString("doze");
    query.ParamByName("x").DataType = ftInteger;
    query.LoadPacketBytes(kXml, DecodeDataPacket);
    const size_t sent = server.Count();
    EXPECT_TRUE(Execute());
    EXPECT_EQ(server.Count(), sent);
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(waits.Open, 0);

    // A server that cannot be reached.
    database.LumoMultiTierProps().URL = "http://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort());
    SetQuery("SELECT ID FROM T");
    EXPECT_TRUE(Execute());
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(waits.Open, 0);

    // An address the client cannot use.
    database.LumoMultiTierProps().URL = "";
    EXPECT_TRUE(Execute());
    EXPECT_EQ(waits.Open, 0);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(WebPath, CompressedReplyMayNotInflateBeyondTheReplyLimit) {
    database.LumoMultiTierProps().Compressed = true;
    query.HttpClient().MaxReplySize = 1 << 20;
    // About 64 KiB on the wire, 64 MiB inflated.
    server.Play(200, Compress(std::string(64u << 20, ' ')));
    SetQuery("SELECT ID FROM T");
    EXPECT_EQ(Execute(), "Os dados descompactados excedem o limite de 1048576 bytes");
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(waits.Open, 0);
}

// The limit on one whole exchange comes from the database's settings at every Execute: a server
// that sends a byte now and then is given up on, the wait window goes and the query works on.
TEST_F(WebPath, TheExchangeTimeLimitComesFromTheSettings) {
    RawServer drips([](int fd, const std::atomic<bool>& stopping) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n<");
        for (int i = 0; i < 100 && !stopping && RawServer::Send(fd, " "); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    database.LumoMultiTierProps().URL = drips.Url();
    database.LumoMultiTierProps().Transport.TimeoutSeconds = 1;
    SetQuery("SELECT ID FROM T");
    EXPECT_EQ(Execute(),
              "Tempo esgotado na comunica\xE7\xE3o com o servidor: a troca passou do limite de 1 segundo");
    EXPECT_EQ(query.HttpClient().TotalTimeoutSeconds, 1);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(waits.Open, 0);

    database.LumoMultiTierProps().URL = server.Url();
    database.LumoMultiTierProps().Transport.TimeoutSeconds = 77;
    server.Play(200, kXml);
    ASSERT_EQ(Execute(), std::nullopt);
    EXPECT_EQ(query.HttpClient().TotalTimeoutSeconds, 77);
    EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(WebPath, ThroughTheProxy) {
    ScriptedServer proxy;
    proxy.Play(200, kXml);
    // Only the proxy can answer.
    database.LumoMultiTierProps().URL = "http://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort());
    TLumoMultiTierProps& s = database.LumoMultiTierProps();
    s.UseProxy = true;
    s.ProxyHost = "127.0.0.1";
    s.ProxyPort = proxy.Port();
    s.ProxyUser = "ana";
    s.ProxyPass = "s\xE9nha 1";
    SetQuery("SELECT ID FROM T");
    ASSERT_EQ(Execute(), std::nullopt);
    TRecordedRequest r = proxy.Last();
    EXPECT_EQ(r.Target, s.URL + "/iokvwebserver.dll/sql");
    EXPECT_EQ(r.ProxyAuthorization, "Basic YW5hOnPpbmhhIDE=");
    EXPECT_EQ(query.RecordCount(), 2);

    // Without a user no credentials go, even with a password set.
    s.ProxyUser = "";
    ASSERT_EQ(Execute(), std::nullopt);
    r = proxy.Last();
    EXPECT_FALSE(r.HasProxyAuthorization);
    EXPECT_EQ(proxy.Count(), 2u);

    // Off again: straight to the server.
    s.UseProxy = false;
    s.URL = server.Url();
    server.Play(200, kXml);
    ASSERT_EQ(Execute(), std::nullopt);
    EXPECT_EQ(proxy.Count(), 2u);
    EXPECT_EQ(server.Count(), 1u);
    EXPECT_FALSE(server.Last().HasProxyAuthorization);
}

} // namespace
