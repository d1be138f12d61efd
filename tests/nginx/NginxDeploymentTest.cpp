// deploy/nginx/tesvarin.conf as a shop runs it: nginx ends TLS with a certificate of a private CA
// and spreads the requests over two tv-webserver instances, which open the database on one
// Firebird server. The window reads through it over https with WebServerCAFile naming the CA;
// certificates that do not verify end in a clear box; and when one instance is killed, requests
// go on through the other.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "data/LumoIBDatabase.h"
#include "platform/core/Exception.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitWindow.h"
#include "platform/widgets/DatePicker.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "plugin/ModuleState.h"
#include "plugin/PluginShell.h"
#include "support/firebird/TestServer.h"
#include "support/nginx/NginxFront.h"
#include "support/nginx/TestCertificates.h"
#include "support/webserver/WebServerProcess.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/LinkedWindow.h"
#include "viewer/ViewerFixture.h"
#include "viewer/form/FormPrincipal.h"

extern "C" {
// C linkage and default visibility keep both names unmangled and open to lookup by name at run
// time; the argument is ignored.
__attribute__((visibility("default"))) void SetLibOpen(int32_t) {}
__attribute__((visibility("default"))) void ResetLibOpen(int32_t) {}
}

namespace {

// ORDER BY pins the row order, so two replies to this select can be compared as whole strings.
const char* const kSelect =
    "SELECT DATA, HORA, QUANTIDADE FROM MOV_PRODUTOS WHERE CODIGO = 1001 ORDER BY DATA, HORA";

// The set-up order follows what needs what: certificates and database first, then the two servers
// that are allowed that database, then nginx, which takes their ports. A test writes the settings,
// opens a window, queries and looks at the grid, the message boxes and the wait windows.
class NginxDeployment : public ::testing::Test, protected tvviewer::TLinkedWindowParts {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        TV_REQUIRE_FIREBIRD_SERVER();
        if (!tvtest::NginxFront::Available()) GTEST_SKIP() << "nginx is not installed";
        // mkdtemp writes the real name over the six X's, so it needs a writable buffer and cannot
        // take the literal itself.
        std::string pattern = ::testing::TempDir() + "/tv-nginx-certs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only once the directory exists: an empty dir tells TearDown that there is nothing to
        // remove.
        dir = pattern;
        certs = tvtest::MakeTestCertificates(dir);
        db = tvviewer::MakeMovementDatabase();
        const auto& fb = tvtest::TestServer::instance();
        dbName = db->serverName();
        user = fb.user();
        password = fb.password();
        for (auto& instance : instances)
            instance =
                std::make_unique<tvtest::WebServerProcess>(std::vector<std::string>{"--allow", dbName});
        front = std::make_unique<tvtest::NginxFront>(
            std::vector<int>{instances[0]->port(), instances[1]->port()}, certs.ServerCert, certs.ServerKey);
        ini = dir + "/OKV.ini";
        // A product or sort order left by an earlier test would change what the grid shows.
        SelectedProductCode = 0;
        LastSortField.clear();
        host.resize(1000, 600);
        ShowAndActivate(&host);
    }
    // Runs after a skipped or failed SetUp too, so the pointers may still be null and dir empty.
    // The window goes first, then nginx, then the servers behind it, and last the directory with
    // the certificates and the settings file.
    void TearDown() override {
        closeWindow();
        front.reset();
        for (auto& instance : instances)
            instance.reset();
        // The environment outlives the fixture; a later test must not be pointed at a deleted
        // settings file.
        unsetenv("OKV_INI");
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // The settings file: web-server mode through nginx, or direct mode when url is empty.
    void settings(const std::string& url, const std::string& caFile) {
        // Opening truncates the file, so a second call in the same test replaces the settings as a
        // whole. Call this before openWindow.
        std::ofstream file(ini);
        file << "[General]\r\nWebServerActive=" << (url.empty() ? 0 : 1) << "\r\nWebServerShowWait=1\r\n";
        if (!url.empty()) file << "URLBase=" << url << "\r\n";
        if (!caFile.empty()) file << "WebServerCAFile=" << caFile << "\r\n";
        // Closing flushes the text, so a reader that opens the file next finds it complete.
        file.close();
        setenv("OKV_INI", ini.c_str(), 1);
    }
    void openWindow() {
        form = OpenPluginWindow("Movimento", static_cast<uintptr_t>(host.winId()), 5, dbName.c_str(),
                                user.c_str(), password.c_str());
        ASSERT_FALSE(form.isNull());
    }
    // Needs an open window. The database holds six rows for this product and period, the count the
    // tests expect.
    void consultar() {
        tvviewer::ClickConsultar(*form, QStringLiteral("1001"), QDate(2024, 2, 1), QDate(2024, 4, 30));
    }
    // The grid as the window shows it in direct mode.
    std::vector<std::vector<QString>> directCells() {
        settings("", "");
        openWindow();
        consultar();
        // The text after << is evaluated only when the check fails, which is when Boxes[0] exists.
        // The other checks on empty boxes rely on the same.
        EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
        // Read before closeWindow, since the grid goes away with the window.
        auto rows = cells();
        closeWindow();
        return rows;
    }
    // The caller's client must already name the CA. This select has no date range, so its reply is
    // compared with other posts and not with the grid.
    std::string post(THttpClient& http, bool compressed) {
        return http.Post(front->url() + "/iokvwebserver.dll/sql", {{"z", compressed ? "true" : "false"},
                                                                   {"db", dbName},
                                                                   {"u", user},
                                                                   {"p", password},
                                                                   {"q", kSelect}});
    }

    std::string dir, ini, dbName, user, password;
    tvtest::TTestCertificates certs;
    // Declared before the servers and nginx, so it is destroyed after them, even where TearDown
    // did not reset them.
    std::unique_ptr<tvtest::TempDatabase> db;
    std::unique_ptr<tvtest::WebServerProcess> instances[2];
    std::unique_ptr<tvtest::NginxFront> front;
};

} // namespace

TEST_F(NginxDeployment, TheWindowReadsThroughNginxOverHttpsWithAPrivateCA) {
    const auto direct = directCells();
    // Without a fixed count, two empty grids would pass as equal below.
    ASSERT_EQ(direct.size(), 6u);
    settings(front->url(), certs.CAFile);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "text");
        openWindow();
        // Guards the comparison: a window still in direct mode would match the direct cells
        // without touching nginx.
        ASSERT_TRUE(form->AIBOKV->WebServerMode());
        // Set between opening and querying, so that the query about to run uses it.
        form->AIBOKV->LumoMultiTierProps().Compressed = compressed;
        consultar();
        ASSERT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
        EXPECT_EQ(cells(), direct);
        // The settings turn the wait window on; zero means that none was left open after the
        // query.
        EXPECT_EQ(waits.Open, 0);
        closeWindow();
    }
}

TEST_F(NginxDeployment, ACertificateThatDoesNotVerifyGivesAClearBox) {
    // The message is only the start of the expected text. Its literals are split after \xF4
    // because the following "de" are hex digits and would be read as part of the escape.
    const struct {
        const char* what;
        std::string caFile;
        AnsiString message;
    } cases[] = {
        {"the system's store, which lacks the private CA", "",
         "O certificado do servidor n\xE3o p\xF4"
         "de ser verificado: "},
        {"another CA", certs.OtherCAFile,
         "O certificado do servidor n\xE3o p\xF4"
         "de ser verificado: "},
        {"a CA file that is not there", dir + "/missing.pem",
         "N\xE3o foi poss\xEDvel ler as autoridades certificadoras de " + dir + "/missing.pem: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings(front->url(), c.caFile);
        openWindow();
        consultar();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        // rfind with position 0 tests for a prefix; what follows it is the detail of the failure
        // and is left open.
        EXPECT_EQ(boxes.Boxes[0].Text.rfind(c.message, 0), 0u) << boxes.Boxes[0].Text;
        EXPECT_EQ(form->Grade->model()->rowCount(), 0);
        EXPECT_EQ(waits.Open, 0);
        // The next case expects exactly one box, so this one must not be counted again.
        boxes.Boxes.clear();
        closeWindow();
    }
    // The same window reads once the settings name the right CA.
    settings(front->url(), certs.CAFile);
    openWindow();
    consultar();
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    EXPECT_EQ(form->Grade->model()->rowCount(), 6);
}

TEST_F(NginxDeployment, RequestsGoOnWhenAnInstanceIsKilled) {
    THttpClient http;
    http.CAFile = certs.CAFile;
    // One reference for each form of reply, taken while both servers run.
    const std::string reference = post(http, false), compressedReference = post(http, true);
    // Both instances answer in turn.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(post(http, i % 2 == 1), i % 2 == 1 ? compressedReference : reference);

    // SIGKILL cannot be caught, so the server gets no chance to finish its work or say goodbye.
    // Waiting for its end makes sure that the requests below meet a dead instance.
    instances[0]->signalAndWait(SIGKILL);
    int good = 0;
    std::string problem;
    for (int i = 0; i < 20; ++i) {
        // A failed request is noted and the loop goes on, so the count shows how many of the
        // twenty were lost; problem keeps the last message.
        try {
            if (post(http, i % 2 == 1) == (i % 2 == 1 ? compressedReference : reference)) ++good;
        } catch (const Exception& e) {
            problem = e.Message();
        }
    }
    EXPECT_EQ(good, 20) << problem;

    // And the window, too.
    settings(front->url(), certs.CAFile);
    openWindow();
    consultar();
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].Text;
    EXPECT_EQ(form->Grade->model()->rowCount(), 6);
}
