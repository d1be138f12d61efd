// The database and transaction components of the plug-in: settings file, web-server login,
// and the transaction's Active in both modes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/Exception.h"
#include "platform/ui/MessageBox.h"
#include "support/common/TempDir.h"

namespace {

// A settings file of the test's own, found through OKV_INI.
class SettingsFile {
public:
    // FPath is built from FDir, so FDir must stay declared first. The variable belongs to the
    // whole process, so two of these objects alive at once would overwrite each other's path.
    SettingsFile() : FDir("tv-okvini"), FPath(FDir.file("OKV.ini")) { setenv("OKV_INI", FPath.c_str(), 1); }
    // Clears the variable; a value it had before the test is not put back.
    ~SettingsFile() { unsetenv("OKV_INI"); }
    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next read.
    void write(const std::string& text) const { std::ofstream(FPath, std::ios::binary) << text; }
    void remove() const { std::filesystem::remove(FPath); }

private:
    tvtest::TempDir FDir;
    std::string FPath;
};

// A loopback web server answering /<module>/login with a given status and body; keeps the bodies.
class LoginServer {
public:
    LoginServer() {
        // Every POST path is accepted, so a wrong address shows up in Paths and not as a 404. The
        // handler runs on a server thread and takes no lock: change Status and Reply, and read the
        // vectors, only between requests.
        FServer.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Paths.push_back(req.path);
            Bodies.push_back(req.body);
            res.status = Status;
            res.set_content(Reply, "text/html");
        });
        // Binding happens before the thread starts, so the port the system picked is already known
        // when url() is called.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Waits for the accept loop; a stop() issued before it runs could have no effect and leave
        // join() waiting.
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoginServer() {
        // stop() makes listen_after_bind return, which lets the thread end. Destroying the thread
        // object unjoined would terminate the process.
        FServer.stop();
        FThread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(FPort); }

    int Status = 200;
    std::string Reply = "true";
    std::vector<std::string> Paths, Bodies;

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
};

class WebDatabase : public ::testing::Test {
protected:
    WebDatabase() {
        database.DatabaseName = "c:\\dados\\base.fdb";
        database.Params.Add("user_name=ana");
        database.Params.Add("password=");
    }
    // extra lands after URLBase and so still belongs to the [General] section.
    std::string settings(const std::string& url, const std::string& extra = "") {
        return "[General]\nWebServerActive=1\nURLBase=" + url + "\n" + extra;
    }
    // The order of these members matters. The settings path is in place before the database is
    // built, and boxes exists before scoped takes a reference to it. Destruction runs backwards:
    // the database goes first, then the guard, and only then the recorder it points to.
    SettingsFile ini;
    RecordingMessageBoxes boxes;
    ScopedMessageBoxes scoped{boxes};
    TLumoIBDatabase database{"AIBOKV"};
};

TEST_F(WebDatabase, SettingsFileValues) {
    struct Case {
        const char* file;
        bool web;
        int32_t port;
        int32_t timeout = 300; // WebServerTimeout: seconds above 0, else the default
    };
    const Case cases[] = {
        {"[General]\nWebServerActive=1\nProxyPorta=8080\nWebServerTimeout=45\n", true, 8080, 45},
        {"[general]\nwebserveractive=0x1\nProxyPorta=abc\nwebservertimeout=0x10\n", true, 0, 16},
        {"[General]\nWebServerActive=true\nProxyPorta=$1F\nWebServerTimeout=0\n", false, 31},
        {"[General]\nWebServerActive=yes\nWebServerTimeout=-5\n", false, 0},
        {"[Other]\nWebServerActive=1\nWebServerTimeout=45\n", false, 0},
        {"[General]\nWebServerTimeout=dez\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ini.write(c.file);
        database.LumoMultiTierProps().URL = "http://stored";
        database.SetConnected(false);
        database.LoadRegProps();
        EXPECT_EQ(database.WebServerMode(), c.web);
        EXPECT_EQ(database.LumoMultiTierProps().ProxyPort, c.port);
        EXPECT_EQ(database.LumoMultiTierProps().Transport.TimeoutSeconds, c.timeout);
        EXPECT_EQ(database.LumoMultiTierProps().URL, "") << "a file without URLBase empties URL";
    }
    ini.write("[General]\nWebServerActive=1\nWebServerShowWait=1\nURLBase=http://h:1/x\nProxyEnabled=1\n"
              "ProxyHost=proxy\nProxyPorta=3128\nProxyUsuario=u\nProxySenha=s\n");
    database.LumoMultiTierProps().WebServer = "other.dll";
    database.LoadRegProps();
    const TLumoMultiTierProps& p = database.LumoMultiTierProps();
    EXPECT_TRUE(p.ShowWait);
    EXPECT_EQ(p.URL, "http://h:1/x");
    EXPECT_TRUE(p.UseProxy);
    EXPECT_EQ(p.ProxyHost, "proxy");
    EXPECT_EQ(p.ProxyUser, "u");
    EXPECT_EQ(p.ProxyPass, "s");
    EXPECT_EQ(p.WebServer, "other.dll") << "not in the file";
}

TEST_F(WebDatabase, UseRegPropsOffKeepsTheStoredSettings) {
    ini.write(settings("http://from-file"));
    // With the file ignored, web mode comes from the Active flag set by hand on the next line.
    database.UseRegProps = false;
    database.LumoMultiTierProps().Active = true;
    database.LumoMultiTierProps().URL = "http://stored";
    database.SetConnected(true);
    EXPECT_EQ(database.LumoMultiTierProps().URL, "http://stored");
    EXPECT_TRUE(database.Connected());
}

TEST_F(WebDatabase, FileIsReadAgainAtEveryConnectAfterADisconnect) {
    ini.write(settings("http://one"));
    database.SetConnected(true); // AlwaysConnected off: connected without a request
    EXPECT_TRUE(database.Connected());
    ini.write(settings("http://two"));
    // Connecting while connected changes nothing, so the new address is picked up only after
    // SetConnected(false).
    database.SetConnected(true);
    EXPECT_EQ(database.LumoMultiTierProps().URL, "http://one") << "connected: not read again";
    database.SetConnected(false);
    EXPECT_FALSE(database.Connected());
    database.SetConnected(true);
    EXPECT_EQ(database.LumoMultiTierProps().URL, "http://two");
    ini.remove();
    database.SetConnected(false);
    EXPECT_THROW(database.SetConnected(true), EIBError)
        << "no file: direct mode, which needs a real database";
    EXPECT_FALSE(database.WebServerMode());
    EXPECT_FALSE(database.Connected());
}

TEST_F(WebDatabase, LoginRepliesAndTheExactBody) {
    LoginServer server;
    ini.write(settings(server.url()));
    database.AlwaysConnected = true;
    struct Case {
        const char* reply;
        bool connected;
        const char* box; // nullptr: no box
    };
    // "TRUE" matches whatever its case, but the match covers the whole reply, so a trailing
    // newline is enough to refuse the login. A "False" reply also raises a box that quotes it
    // after a carriage return; other replies leave the database disconnected without a message.
    const Case cases[] = {
        {"TRUE", true, nullptr},
        {"true\n", false, nullptr},
        {"False", false, "N\xE3o foi poss\xEDvel conectar. Usu\xE1rio/Senha inv\xE1lidos\rFalse"},
        {"maybe", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        boxes.Boxes.clear();
        server.Reply = c.reply;
        // Needed after a case that connected: without it the next SetConnected(true) would send no
        // login and the new reply would go unused.
        database.SetConnected(false);
        database.SetConnected(true);
        EXPECT_EQ(database.Connected(), c.connected);
        if (c.box) {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].Text, c.box);
            EXPECT_EQ(boxes.Boxes[0].Icon, TMsgIcon::Error);
        } else {
            EXPECT_TRUE(boxes.Boxes.empty());
        }
    }
    ASSERT_FALSE(server.Bodies.empty());
    // Even the dot is escaped (%2E), the empty password still sends its key, and the body ends
    // with an ampersand. Entry 0 is the first case's request.
    EXPECT_EQ(server.Bodies[0], "db=c%3A%5Cdados%5Cbase%2Efdb&u=ana&p=&");
    // The settings give no path and no module name, so the module here is the one the component
    // starts with.
    EXPECT_EQ(server.Paths[0], "/iokvwebserver.dll/login");
}

TEST_F(WebDatabase, LoginFailuresPassToTheWriter) {
    database.AlwaysConnected = true;
    {
        // The inner block ends the server's life, which leaves the settings pointing at a closed
        // port for the second half of the test.
        LoginServer server;
        server.Status = 500;
        ini.write(settings(server.url()));
        try {
            database.SetConnected(true);
            FAIL();
        } catch (const EHttpError& e) {
            // Only the status code is looked for, so the rest of the message may change freely.
            EXPECT_NE(e.Message().find("500"), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(database.Connected());
        ini.write(settings(server.url())); // the port is closed once the server is gone
    }
    EXPECT_THROW(database.SetConnected(true), EHttpError);
    EXPECT_FALSE(database.Connected());
    // A failed request reaches the caller as an exception and shows no box, unlike a refused
    // login.
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(WebDatabase, WithoutAlwaysConnectedNothingIsSent) {
    LoginServer server;
    // This reply would refuse a login, so being connected below shows that none was attempted; the
    // missing user name does not matter either.
    server.Reply = "false";
    ini.write(settings(server.url()));
    database.Params.Clear();
    database.SetConnected(true);
    EXPECT_TRUE(database.Connected());
    database.SetConnected(false);
    EXPECT_FALSE(database.Connected());
    EXPECT_TRUE(server.Bodies.empty());
}

TEST_F(WebDatabase, TransactionStaysInactiveInWebServerMode) {
    // Nothing has to listen on this port: AlwaysConnected is off, so connecting sends no request.
    ini.write(settings("http://127.0.0.1:9"));
    database.SetConnected(true);
    TLumoIBTransaction transaction("Tra_Geral");
    transaction.SetDefaultDatabase(&database);
    // In web mode the request to start is dropped without an error, and callers cannot rely on
    // Active turning true.
    transaction.SetActive(true);
    EXPECT_FALSE(transaction.Active());
    EXPECT_FALSE(transaction.InTransaction());
    transaction.SetActive(false);
    EXPECT_FALSE(transaction.Active());
    // Connected() is true in this mode although no direct database handle was opened.
    EXPECT_FALSE(database.HandleOpen());
}

} // namespace
