// Disconnecting and destroying the database component after the server has killed its
// attachment (another connection deletes it from MON$ATTACHMENTS, or the database is shut down),
// with and without an open transaction, on the embedded engine and on the fixture's server: no
// crash, the component reads as not connected, and a new connection works (or, on a database
// that is shut down, reports why it cannot). The next lookup connects again by itself.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"
#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"

namespace {

enum class Engine { Embedded, Server };
enum class Ending { Disconnect, Destroy, NextClick };

enum class Kill { Attachments, Shutdown };

struct Case {
    const char* Name;
    Engine On;
    bool OpenTransaction;
    Ending End;
    Kill By = Kill::Attachments;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// The window's database with its two transactions, as the window wires them. The database is
// destroyed first, while the transactions still refer to it.
struct Components {
    TLumoIBTransaction geral{"Tra_Geral"};
    TLumoIBTransaction consulta{"Tra_Consulta"};
    TLumoIBDatabase database{"AIBOKV"};
    TLumoIBQuery query{"Qry_Geral"};

    Components(const std::string& name, const std::string& user, const std::string& password) {
        database.UseRegProps = false;
        database.DatabaseName = name;
        database.Params.Add("user_name=" + user);
        if (!password.empty()) database.Params.Add("password=" + password);
        geral.SetDefaultDatabase(&database);
        consulta.SetDefaultDatabase(&database);
        query.Database = &database;
        query.Transaction = &geral;
    }
    // A lookup as Consultar runs it; the error text, or nullopt.
    std::optional<std::string> Lookup() {
        try {
            geral.SetActive(false);
            geral.SetActive(true);
            query.Close();
            query.SQL().Clear();
            query.SQL().SetText("SELECT CODIGO, NOME FROM PRODUTOS WHERE CODIGO_REFERENCIA = :xCODIGO");
            query.ParamByName("xCodigo").SetAsInteger(15);
            query.Execute();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::nullopt;
    }
};

// Kills every other attachment to the database, as an administrator does from another
// connection. On the server the test user needs the database's administrator role for it.
void KillOtherAttachments(const std::string& name, const std::string& user, const std::string& password,
                          bool asAdmin) {
    TIBDatabase killer("Killer");
    killer.DatabaseName = name;
    killer.Params.Add("user_name=" + user);
    if (!password.empty()) killer.Params.Add("password=" + password);
    if (asAdmin) killer.Params.Add("sql_role_name=RDB$ADMIN");
    killer.Open();
    TIBTransaction transaction("Kill");
    transaction.SetDefaultDatabase(&killer);
    transaction.StartTransaction();
    fbclient::Status status;
    try {
        killer.Attachment()->execute(
            &status, transaction.Handle(), 0,
            "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION", 3, nullptr, nullptr,
            nullptr, nullptr);
    } catch (const Firebird::FbException& e) {
        FAIL() << "killing the attachments: " << fbclient::StatusText(e.getStatus());
    }
    transaction.Commit();
    killer.Close();
}

// Shuts the database down at once (full shutdown, forced), as an administrator does through the
// service manager: every attachment ends and no new one is let in.
void ShutDownDatabase(const std::string& serviceManager, const std::string& path, const std::string& user,
                      const std::string& password, bool asAdmin) {
    using namespace Firebird;
    try {
        fbclient::Status status;
        fbclient::Ref<IXpbBuilder> spb(
            fbclient::Util()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0));
        spb->insertString(&status, isc_spb_user_name, user.c_str());
        if (!password.empty()) spb->insertString(&status, isc_spb_password, password.c_str());
        if (asAdmin) spb->insertString(&status, isc_spb_sql_role_name, "RDB$ADMIN");
        fbclient::Ref<IProvider> provider(fbclient::Master()->getDispatcher());
        IService* service = provider->attachServiceManager(
            &status, serviceManager.c_str(), spb->getBufferLength(&status), spb->getBuffer(&status));
        fbclient::Ref<IXpbBuilder> start(
            fbclient::Util()->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0));
        start->insertTag(&status, isc_action_svc_properties);
        start->insertString(&status, isc_spb_dbname, path.c_str());
        const unsigned char mode = isc_spb_prp_sm_full; // a one-byte item
        start->insertBytes(&status, isc_spb_prp_shutdown_mode, &mode, 1);
        start->insertInt(&status, isc_spb_prp_force_shutdown, 0);
        service->start(&status, start->getBufferLength(&status), start->getBuffer(&status));
        // The action has ended when the service has no more output to give.
        const unsigned char items[] = {isc_info_svc_line};
        unsigned char buffer[1024];
        for (int i = 0; i < 100; ++i) {
            service->query(&status, 0, nullptr, sizeof items, items, sizeof buffer, buffer);
            if (buffer[0] == isc_info_svc_line && buffer[1] == 0 && buffer[2] == 0) break;
        }
        service->detach(&status);
    } catch (const FbException& e) {
        FAIL() << "shutting the database down: " << fbclient::StatusText(e.getStatus());
    }
}

class KilledAttachment : public ::testing::TestWithParam<Case> {};

TEST_P(KilledAttachment, EndsWithoutCrashAndConnectsAgain) {
    const Case& c = GetParam();
    if (c.On == Engine::Server) TV_REQUIRE_FIREBIRD_SERVER();
    const auto& fb = tvtest::TestServer::instance();
    tvtest::TempDatabase db({{15, "PARAFUSO", "CINZA", "PECA", 15}}, {});
    if (c.On == Engine::Server) tvtest::ExecSql(db.path(), "SYSDBA", "", "GRANT RDB$ADMIN TO " + fb.user());
    const std::string name = c.On == Engine::Server ? fb.databaseName(db.path()) : db.path();
    const std::string user = c.On == Engine::Server ? fb.user() : "SYSDBA";
    const std::string password = c.On == Engine::Server ? fb.password() : "";

    auto components = std::make_unique<Components>(name, user, password);
    ASSERT_EQ(components->Lookup(), std::nullopt);
    if (c.OpenTransaction) {
        // As a failed statement or sort leaves it: Tra_Consulta active.
        components->consulta.SetActive(true);
        ASSERT_TRUE(components->consulta.InTransaction());
    }
    const bool shutDown = c.By == Kill::Shutdown;
    if (shutDown)
        ShutDownDatabase(c.On == Engine::Server ? fb.host() + ":service_mgr" : "service_mgr", db.path(), user,
                         password, c.On == Engine::Server);
    else
        KillOtherAttachments(name, user, password, c.On == Engine::Server);
    if (::testing::Test::HasFatalFailure()) return;

    switch (c.End) {
    case Ending::Disconnect:
        try {
            components->database.SetConnected(false);
        } catch (const Exception& e) {
            ADD_FAILURE() << "disconnecting a killed attachment raised: " << e.Message();
        }
        EXPECT_FALSE(components->database.Connected());
        EXPECT_FALSE(components->consulta.InTransaction());
        if (shutDown)
            EXPECT_TRUE(components->Lookup().has_value()) << "a lookup on a database that is shut down";
        else
            EXPECT_EQ(components->Lookup(), std::nullopt) << "the lookup after connecting again";
        break;
    case Ending::Destroy:
        components.reset();
        break;
    case Ending::NextClick: {
        // The next click meets the dead attachment and connects again without a word; on a
        // database that is shut down the new connection is refused, and says so.
        if (shutDown) {
            EXPECT_TRUE(components->Lookup().has_value()) << "a lookup on a database that is shut down";
            EXPECT_TRUE(components->Lookup().has_value()) << "a lookup on a database that is shut down";
        } else {
            EXPECT_EQ(components->Lookup(), std::nullopt) << "the first lookup after the kill";
            EXPECT_EQ(components->Lookup(), std::nullopt) << "the second lookup after the kill";
        }
        break;
    }
    }
    components.reset();
    if (shutDown) return;
    // The database is still there and usable from a fresh connection.
    EXPECT_EQ(tvtest::QuerySql(name, user, password, "SELECT COUNT(*) FROM PRODUTOS").size(), 1u);
}

const Case kCases[] = {
    {"EmbeddedDisconnectWithTransaction", Engine::Embedded, true, Ending::Disconnect},
    {"EmbeddedDisconnectNoTransaction", Engine::Embedded, false, Ending::Disconnect},
    {"EmbeddedDestroyWithTransaction", Engine::Embedded, true, Ending::Destroy},
    {"EmbeddedDestroyNoTransaction", Engine::Embedded, false, Ending::Destroy},
    {"EmbeddedNextClickWithTransaction", Engine::Embedded, true, Ending::NextClick},
    {"ServerDisconnectWithTransaction", Engine::Server, true, Ending::Disconnect},
    {"ServerDisconnectNoTransaction", Engine::Server, false, Ending::Disconnect},
    {"ServerDestroyWithTransaction", Engine::Server, true, Ending::Destroy},
    {"ServerDestroyNoTransaction", Engine::Server, false, Ending::Destroy},
    {"ServerNextClickWithTransaction", Engine::Server, true, Ending::NextClick},
    {"EmbeddedShutdownDisconnectWithTransaction", Engine::Embedded, true, Ending::Disconnect, Kill::Shutdown},
    {"EmbeddedShutdownDestroyWithTransaction", Engine::Embedded, true, Ending::Destroy, Kill::Shutdown},
    {"ServerShutdownDisconnectWithTransaction", Engine::Server, true, Ending::Disconnect, Kill::Shutdown},
    {"ServerShutdownDisconnectNoTransaction", Engine::Server, false, Ending::Disconnect, Kill::Shutdown},
    {"ServerShutdownDestroyWithTransaction", Engine::Server, true, Ending::Destroy, Kill::Shutdown},
    {"ServerShutdownNextClickWithTransaction", Engine::Server, true, Ending::NextClick, Kill::Shutdown},
};

INSTANTIATE_TEST_SUITE_P(Cases, KilledAttachment, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
