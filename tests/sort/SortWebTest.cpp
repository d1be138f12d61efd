// SortQuery in web-server mode: the rows already loaded into the query are ordered through an
// index of the dataset, and not one request reaches the web server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "SortFixture.h"
#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/ui/MessageBox.h"
#include "support/common/MovementFields.h"
#include "support/common/TempDir.h"
#include "viewer/query/MovementStatements.h"
#include "viewer/query/SortQuery.h"

namespace {

const AnsiString& kPrefix = tvtest::kSortErrorPrefix;

// A loopback web server that answers every request with "true" and counts them.
class CountingServer {
public:
    CountingServer() {
        // The pattern matches any path, so a POST is counted wherever it is sent.
        FServer.Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++Requests;
            res.set_content("true", "text/html");
        });
        // The system picks a free port. Binding before the thread starts means that FPort is
        // settled by the time url is called.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Waits for the listening loop, so that the first request finds a server and the
        // destructor's stop has a running loop to end.
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CountingServer() {
        // The thread returns only once the server stops, so stop must come before join.
        FServer.stop();
        FThread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    // Atomic because the handler counts on the server's threads while the test reads and resets
    // the number on its own.
    std::atomic<int> Requests{0};

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
};

// The movement list's columns in the order of the movement statement, five rows.
std::shared_ptr<TDataPacket> movementRows() {
    auto p = std::make_shared<TDataPacket>();
    tvtest::AddMovementFields(*p);
    struct Row {
        int date, ms, qty;
        const char* user;
    };
    // Two of the dates occur twice with different times, so a second key has something to decide.
    // Times are in milliseconds: 36'000'000 is 10:00:00.
    const Row rows[] = {{45300, 36'000'000, 5, "maria"},
                        {45292, 50'000'000, -2, "JOAO"},
                        {45300, 30'000'000, 12, "ANA"},
                        {45292, 40'000'000, 7, "Jose"},
                        {45310, 1'000, 1, "bia"}};
    for (const Row& r : rows) {
        // One value goes into each of the nine columns before CommitRow closes the row. The stock
        // after is 100 plus the quantity, 98 for JOAO's -2.
        p->Column(0).AppendInt32(r.date);
        p->Column(1).AppendInt32(r.ms);
        p->Column(2).AppendInt32(r.qty);
        p->Column(3).AppendInt32(100);
        p->Column(4).AppendInt32(100 + r.qty);
        p->Column(5).AppendText("ENT");
        p->Column(6).AppendText("10.0.0.1");
        p->Column(7).AppendText("PDV");
        p->Column(8).AppendText(r.user);
        p->CommitRow();
    }
    return p;
}

// What the components reach: the counting web server and the settings file pointing at it, in a
// base of its own so that they outlive the components.
struct SortWebServer {
    CountingServer server;
    tvtest::TempDir dir{"tv-sort-web"};
};

class WebSort : public ::testing::Test, protected SortWebServer, protected tvtest::SortComponents {
protected:
    WebSort() {
        // The temporary stream is closed at the end of this statement, so the settings are
        // complete on disk before OKV_INI names them and before the login below.
        std::ofstream(dir.file("OKV.ini"))
            << "[General]\nWebServerActive=1\nURLBase=" << server.url() << "\n";
        setenv("OKV_INI", dir.file("OKV.ini").c_str(), 1);

        database.DatabaseName = "c:\\dados\\base.fdb";
        database.Params.Add("user_name=ana");
        database.Params.Add("password=x");
        // One login, so that the server is known to be reachable from here.
        database.AlwaysConnected = true;
        database.SetConnected(true);
        // The statement is set but not run. The rows are loaded straight into the query, which is
        // therefore open without a request for them.
        query.SQL().SetText(kMovementStatement);
        query.LoadPacket(movementRows());
    }
    ~WebSort() override { unsetenv("OKV_INI"); }
    // Checked here and not in the constructor because a fatal assertion needs a function returning
    // void, and one that fails here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(database.WebServerMode());
        ASSERT_TRUE(database.Connected());
        ASSERT_EQ(server.Requests, 1) << "the login";
        // The login is taken out of the count, so that TearDown sees only what the test itself has
        // sent.
        server.Requests = 0;
    }
    // Runs after each test body and before the components are destroyed, so nothing sent while
    // they close can reach this count.
    void TearDown() override {
        EXPECT_EQ(server.Requests, 0) << "a sort sent a request to the web server";
        EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementStatement) + "\r\n") << "the statement stays";
        EXPECT_FALSE(transaction.Active());
    }
};

TEST_F(WebSort, ANumberSelectsAnIndexOverItsFieldAndTheFirstRowBecomesCurrent) {
    query.Last();
    SortQuery(query, "3 Desc");
    EXPECT_TRUE(boxes().empty());
    ASSERT_EQ(query.IndexDefs.Count(), 1);
    // The name is IDX_ followed by the field's name; the number 3 picks the field by its position
    // in the loaded rows.
    EXPECT_EQ(query.IndexDefs[0].Name, "IDX_QUANTIDADE");
    EXPECT_EQ(query.IndexDefs[0].Fields, "QUANTIDADE");
    EXPECT_EQ(query.IndexDefs[0].Options, ixDescending);
    EXPECT_EQ(query.IndexName(), "IDX_QUANTIDADE");
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(query.FieldByName("QUANTIDADE").AsInteger(), 12);
    EXPECT_EQ(column("QUANTIDADE"), (std::vector<AnsiString>{"12", "7", "5", "1", "-2"}));

    query.Last();
    SortQuery(query, "9");
    // Still one definition: the second sort puts its index in place of the first one.
    ASSERT_EQ(query.IndexDefs.Count(), 1);
    EXPECT_EQ(query.IndexDefs[0].Name, "IDX_USUARIO");
    EXPECT_EQ(query.IndexDefs[0].Options, 0);
    EXPECT_EQ(query.IndexName(), "IDX_USUARIO");
    EXPECT_EQ(query.RecNo(), 1);
    // Names compare by character code, upper case before lower case: JOAO precedes Jose because O
    // precedes o, and bia comes after both.
    EXPECT_EQ(column("USUARIO"), (std::vector<AnsiString>{"ANA", "JOAO", "Jose", "bia", "maria"}));
}

// With more than one key no index is defined; the fields are listed in IndexFieldNames and the
// DESC is dropped.
TEST_F(WebSort, SeveralKeysGiveAnAscendingFieldOrdering) {
    SortQuery(query, "1,2 DESC");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(query.IndexName(), "");
    EXPECT_EQ(query.IndexFieldNames(), "DATA;HORA");
    // On 45292 Jose's 40'000'000 precedes JOAO's 50'000'000, on 45300 ANA's 30'000'000 precedes
    // maria's 36'000'000, and bia has the last date.
    EXPECT_EQ(column("USUARIO"), (std::vector<AnsiString>{"Jose", "JOAO", "ANA", "maria", "bia"}));
}

TEST_F(WebSort, ALongFieldNameGivesAThirtyCharacterIndexName) {
    const AnsiString name27 = "MOVIMENTO_DE_ESTOQUE_ATUAL1";
    ASSERT_EQ(name27.size(), 27u);
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"CODIGO", ftInteger});
    p->AddField({name27, ftInteger});
    for (int v : {3, 1, 2}) {
        p->Column(0).AppendInt32(v);
        // The second field is the negative of the first, so sorting it upwards (-3, -2, -1) gives
        // CODIGO 3, 2, 1, which differs from the load order 3, 1, 2.
        p->Column(1).AppendInt32(-v);
        p->CommitRow();
    }
    query.LoadPacket(p);
    SortQuery(query, "2");
    EXPECT_TRUE(boxes().empty());
    // IDX_ and 27 characters would make 31, so the field's part is cut to 26. The index still
    // covers the field under its full name.
    EXPECT_EQ(query.IndexName(), "IDX_" + name27.substr(0, 26));
    EXPECT_EQ(query.IndexName().size(), 30u);
    EXPECT_EQ(query.IndexDefs[0].Fields, name27);
    EXPECT_EQ(column("CODIGO"), (std::vector<AnsiString>{"3", "2", "1"}));
}

TEST_F(WebSort, EachErrorShowsTheBoxAndLeavesAKnownOrdering) {
    const std::vector<AnsiString> loadOrder{"maria", "JOAO", "ANA", "Jose", "bia"};
    const std::vector<AnsiString> byQuantity{"JOAO", "bia", "maria", "Jose", "ANA"};
    // A bad number is found before the ordering is touched, so the previous one stays. An unknown
    // field name is found only after the ordering was cleared, which leaves the load order.
    // 4294967297 is 2^32 + 1 and would pass for column 1 if it were cut to 32 bits.
    const struct {
        const char* sortText;
        const char* message;
        bool previousStays; // else the rows are in load order, with no index selected
    } cases[] = {
        {"1,,2", "'' is not a valid integer value", true},
        {"3;", "'' is not a valid integer value", true},
        {"4294967297", "'4294967297' is not a valid integer value", true},
        {"10", "Qry_Consulta: Nenhum campo com o n\xFAmero 10", true},
        {"NOPE Desc", "Qry_Consulta: Field 'NOPE' not found", false},
        {"2,NOPE", "Qry_Consulta: Field 'NOPE' not found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sortText);
        // Forgets the boxes of the case before, so that exactly one is expected below.
        recorder.Boxes.clear();
        // Sets the quantity order again for each case, since the one before may have cleared it:
        // -2, 1, 5, 7, 12.
        SortQuery(query, "3");
        ASSERT_EQ(column("USUARIO"), byQuantity);
        query.Last();
        SortQuery(query, c.sortText);
        ASSERT_EQ(boxes(), std::vector<AnsiString>{kPrefix + c.message});
        EXPECT_EQ(column("USUARIO"), c.previousStays ? byQuantity : loadOrder);
        if (c.previousStays)
            EXPECT_EQ(query.IndexName(), "IDX_QUANTIDADE");
        else
            EXPECT_EQ(query.IndexName() + query.IndexFieldNames(), "");
        // Unlike in direct mode, the rows stay open after an error, because nothing had to be
        // closed to sort them.
        EXPECT_TRUE(query.Active());
    }
}

// The title click in web-server mode: ascending, descending, ascending again; another title in
// between starts over with ascending.
TEST_F(WebSort, TitleClicksAlternateTheDirectionOfOneField) {
    AnsiString last;
    // The first three clicks share one index name, so the name does not show the direction; the
    // options do. The emptied last after the descending click makes the next one ascending.
    const struct {
        const char* field;
        const char* index;
        TIndexOptions options;
        const char* lastAfter;
    } clicks[] = {
        {"QUANTIDADE", "IDX_QUANTIDADE", 0, "QUANTIDADE"},
        {"QUANTIDADE", "IDX_QUANTIDADE", ixDescending, ""},
        {"QUANTIDADE", "IDX_QUANTIDADE", 0, "QUANTIDADE"},
        {"DATA", "IDX_DATA", 0, "DATA"},
        {"HORA", "IDX_HORA", 0, "HORA"},
        {"DATA", "IDX_DATA", 0, "DATA"},
        {"USUARIO", "IDX_USUARIO", 0, "USUARIO"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.field);
        SortByTitleClick(query, query.FieldByName(c.field), last);
        EXPECT_EQ(query.IndexName(), c.index);
        EXPECT_EQ(query.IndexDefs[0].Options, c.options);
        EXPECT_EQ(last, c.lastAfter);
    }
    EXPECT_TRUE(boxes().empty());
}

} // namespace
