#include "platform/http/HttpClient.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "faults/RawServer.h"
#include "platform/core/Exception.h"
#include "support/common/Loopback.h"
#include "support/common/ScopedLocale.h"

namespace {

// A cpp-httplib server on a free loopback port, running on its own thread for one test.
class TestServer {
public:
    httplib::Server Server;

    void Start() {
        FPort = Server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(FPort, 0);
        FThread = std::thread([this] { Server.listen_after_bind(); });
        while (!Server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        Server.stop();
        if (FThread.joinable()) FThread.join();
    }
    int Port() const { return FPort; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + path;
    }

private:
    int FPort = 0;
    std::thread FThread;
};

// A loopback socket that listens but never accepts or answers: connections succeed and stall.
class SilentListener {
public:
    SilentListener() { FSocket = tvtest::ListenOnLoopback(0, 4, FPort); }
    ~SilentListener() { close(FSocket); }
    int Port() const { return FPort; }

private:
    int FSocket = -1;
    int FPort = 0;
};

std::string PostError(THttpClient& client, const std::string& url) {
    try {
        client.Post(url, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
    } catch (const EHttpError& e) {
        return e.Message();
    }
    ADD_FAILURE() << "the post did not fail";
    return {};
}

struct TReceived {
    std::mutex Lock;
    std::string Method, Version, ContentType, Body, Path, ProxyAuthorization, Connection;
    bool HasProxyAuthorization = false;
    int Count = 0;

    void Record(const httplib::Request& req) {
        std::lock_guard<std::mutex> guard(Lock);
        Method = req.method;
        Version = req.version;
        ContentType = req.get_header_value("Content-Type");
        Body = req.body;
        Path = req.target;
        HasProxyAuthorization = req.has_header("Proxy-Authorization");
        ProxyAuthorization = req.get_header_value("Proxy-Authorization");
        ++Count;
    }
    // Answers every post to the path (a pattern) with the text, recording each request.
    void Answer(httplib::Server& server, const char* path, const char* reply) {
        server.Post(path, [this, reply](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content(reply, "text/plain");
        });
    }
};

TEST(HttpClientTest, PostsTheEncodedFormOverHttp10) {
    TestServer server;
    TReceived received;
    received.Answer(server.Server, "/okv/login", "TRUE");
    server.Start();

    THttpClient client;
    EXPECT_EQ(client.Post(server.Url("/okv/login"), {{"db", "c:\\dados\\base.fdb"}, {"u", "ana"}, {"p", ""}}),
              "TRUE");
    EXPECT_EQ(received.Method, "POST");
    EXPECT_EQ(received.Version, "HTTP/1.0");
    EXPECT_EQ(received.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(received.Body, "db=c%3A%5Cdados%5Cbase%2Efdb&u=ana&p=&");
    EXPECT_EQ(received.Path, "/okv/login");
    EXPECT_FALSE(received.HasProxyAuthorization);

    EXPECT_EQ(client.Post(server.Url("/okv/login"), {{"u", "\xE7"}, {"p", "a b"}, {"q", ""}}), "TRUE");
    EXPECT_EQ(received.Body, "u=%E7&p=a+b&q=&");
    EXPECT_EQ(received.Count, 2);
}

TEST(HttpClientTest, ReturnsBinaryBodiesUnchanged) {
    TestServer server;
    std::string payload;
    for (int i = 0; i < 70000; ++i)
        payload += static_cast<char>(i * 7);
    server.Server.Post("/sql", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(payload, "application/octet-stream");
    });
    server.Server.Post("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server.Start();

    THttpClient client;
    EXPECT_EQ(client.Post(server.Url("/sql"), {{"q", "x"}}), payload);
    EXPECT_EQ(client.Post(server.Url("/empty"), {{"q", "x"}}), "");
}

TEST(HttpClientTest, FailureStatusesGiveTheStatusLine) {
    TestServer server;
    server.Server.Post("/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<TITLE>OKV.Net</TITLE>", "text/html");
    });
    server.Server.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/elsewhere", 302);
    });
    int elsewhere = 0;
    server.Server.Post("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhere;
        res.set_content("followed", "text/plain");
    });
    // A failure reply whose body never ends: the status line is reported without reading it.
    server.Server.Post("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            const std::string chunk(4096, 'e');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.Start();

    THttpClient client;
    client.StallTimeoutSeconds = 5;
    EXPECT_EQ(PostError(client, server.Url("/endless")), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(PostError(client, server.Url("/fail")), "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(PostError(client, server.Url("/moved")), "HTTP/1.1 302 Found");
    EXPECT_EQ(PostError(client, server.Url("/nowhere")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(elsewhere, 0);
}

// libcurl's own reason comes after a Portuguese lead-in that says what failed.
TEST(HttpClientTest, ConnectionFailuresAreHttpErrors) {
    const std::string kLeadIn = "Falha na comunica\xE7\xE3o com o servidor: ";
    THttpClient client;
    const std::string refused =
        PostError(client, "http://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort()) + "/sql");
    EXPECT_EQ(refused.rfind(kLeadIn + "Failed to connect to 127.0.0.1 port ", 0), 0u) << refused;
    for (const std::string& url : {std::string(), std::string("not a url at all"),
                                   // Only http and https are spoken.
                                   std::string("file:///etc/passwd"),
                                   "ftp://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort()) + "/"}) {
        const std::string message = PostError(client, url);
        EXPECT_EQ(message.rfind(kLeadIn, 0), 0u) << url << ": " << message;
        EXPECT_GT(message.size(), kLeadIn.size()) << url;
    }
}

// Under a clerk's pt_BR.UTF-8 libcurl's reason holds strerror's Portuguese in UTF-8: it keeps its
// letters.
TEST(HttpClientTest, AResetConnectionIsToldInPortugueseUnderPtBr) {
    const tvtest::ScopedLocale brazil;
    ASSERT_TRUE(brazil.Ok()) << brazil.Missing();
    // The request is read, then the connection is reset instead of answered.
    RawServer server([](int fd, const std::atomic<bool>&) {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    });
    THttpClient client;
    EXPECT_EQ(PostError(client, server.Url() + "/sql"),
              "Falha na comunica\xE7\xE3o com o servidor: Recv failure: Conex\xE3o fechada pela outra ponta");
}

// A key and a self-signed certificate for 127.0.0.1, made in memory for one test.
struct TSelfSigned {
    EVP_PKEY* Key = EVP_RSA_gen(2048);
    X509* Cert = X509_new();

    TSelfSigned() {
        ASN1_INTEGER_set(X509_get_serialNumber(Cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(Cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(Cert), 3600);
        X509_set_pubkey(Cert, Key);
        X509_NAME* name = X509_get_subject_name(Cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(Cert, name);
        X509_sign(Cert, Key, EVP_sha256());
    }
    ~TSelfSigned() {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
};

TEST(HttpClientTest, HttpsChecksTheServerCertificate) {
    TSelfSigned identity;
    httplib::SSLServer server(identity.Cert, identity.Key);
    ASSERT_TRUE(server.is_valid());
    int reached = 0;
    server.Post("/sql", [&](const httplib::Request&, httplib::Response& res) {
        ++reached;
        res.set_content("secret rows", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    THttpClient client;
    const std::string message = PostError(client, "https://127.0.0.1:" + std::to_string(port) + "/sql");
    server.stop();
    thread.join();
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;
    EXPECT_EQ(reached, 0);
}

TEST(HttpClientTest, HttpsAgainstAPlainServerFailsCleanly) {
    TestServer server;
    server.Server.Post("/sql", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain", "text/plain");
    });
    server.Start();
    THttpClient client;
    client.ConnectTimeoutSeconds = 5;
    client.StallTimeoutSeconds = 5;
    EXPECT_FALSE(PostError(client, "https://127.0.0.1:" + std::to_string(server.Port()) + "/sql").empty());
}

TEST(HttpClientTest, StalledTransferTimesOut) {
    SilentListener silent;
    THttpClient client;
    client.StallTimeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const std::string message =
        PostError(client, "http://127.0.0.1:" + std::to_string(silent.Port()) + "/sql");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message.rfind("Tempo esgotado", 0), 0u) << message;
    EXPECT_LT(elapsed, std::chrono::seconds(30));
}

TEST(HttpClientTest, RepliesOverTheSizeLimitAreRefused) {
    TestServer server;
    server.Server.Post("/sized", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'x'), "text/plain");
    });
    server.Server.Post("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 100000) {
                sink.done();
                return true;
            }
            std::string chunk(1000, 'y');
            sink.write(chunk.data(), chunk.size());
            return true;
        });
    });
    server.Start();

    THttpClient client;
    client.MaxReplySize = 4096;
    for (const char* path : {"/sized", "/chunked"}) {
        const std::string message = PostError(client, server.Url(path));
        EXPECT_NE(message.find("4096"), std::string::npos) << path << ": " << message;
    }
    client.MaxReplySize = 5000;
    EXPECT_EQ(client.Post(server.Url("/sized"), {{"a", "1"}}).size(), 5000u);
}

// Replies that a sound server never sends, each played on a raw socket: the exchange ends with
// an error that says what was wrong, in a bounded time, and never with the raw bytes.
TEST(HttpClientTest, RepliesThatBreakTheRulesFailClearly) {
    const std::string longStatus = [] {
        std::string s = "HTTP/1.0 500 ";
        for (int i = 0; i < 50000; ++i)
            s += i % 3 == 0 ? '\x1B' : i % 3 == 1 ? '\x07' : 'x';
        return s;
    }();
    const std::string manyFields = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i)
            s += "X-Field-" + std::to_string(i) + ": 0123456789\r\n";
        return s;
    }();
    const struct {
        const char* what;
        std::string reply;
        std::string message; // the whole message, or its start when prefix
        bool prefix;
    } cases[] = {
        {"a 50 KB status line with control bytes", longStatus + "\r\n\r\n",
         "HTTP/1.0 500 " +
             [] {
                 std::string s;
                 for (int i = 0; s.size() < 187; ++i)
                     s += i % 3 == 2 ? 'x' : '?';
                 return s;
             }() +
             "...",
         false},
        {"one header field of 1 MB",
         "HTTP/1.0 200 OK\r\nX-Big: " + std::string(1 << 20, 'b') + "\r\n\r\nrows",
         "O cabe\xE7"
         "alho da resposta do servidor \xE9 grande demais (mais de 65536 bytes)",
         false},
        {"200 KB of small header fields", "HTTP/1.0 200 OK\r\n" + manyFields + "\r\nrows",
         "O cabe\xE7"
         "alho da resposta do servidor \xE9 grande demais (mais de 65536 bytes)",
         false},
        {"two Content-Length fields that differ",
         "HTTP/1.0 200 OK\r\nContent-Length: 4\r\ncontent-length: 40\r\n\r\nrows",
         "A resposta do servidor traz cabe\xE7"
         "alhos Content-Length divergentes",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server([&](int fd, const std::atomic<bool>&) { RawServer::Send(fd, c.reply); });
        THttpClient client;
        client.StallTimeoutSeconds = 5;
        EXPECT_EQ(PostError(client, server.Url() + "/sql"), c.message);
    }
    // The same length twice is no conflict.
    RawServer twice([](int fd, const std::atomic<bool>&) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nrows");
    });
    THttpClient client;
    EXPECT_EQ(client.Post(twice.Url() + "/sql", {{"a", "1"}}), "rows");
}

// A server that sends a byte now and then never stalls the transfer, so only the limit on the
// whole exchange ends it.
TEST(HttpClientTest, TheWholeExchangeHasATimeLimit) {
    RawServer drips([](int fd, const std::atomic<bool>& stopping) {
        RawServer::Send(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 100 && !stopping && RawServer::Send(fd, "x"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    THttpClient client;
    client.TotalTimeoutSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PostError(client, drips.Url() + "/sql"),
              "Tempo esgotado na comunica\xE7\xE3o com o servidor: a troca passou do limite de 2 segundos");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

// A sink that fails ends the exchange with its own error.
TEST(HttpClientTest, ASinkErrorEndsTheExchange) {
    TestServer server;
    server.Server.Post("/sql", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(300000, 'r'), "text/plain");
    });
    server.Start();
    THttpClient client;
    size_t seen = 0;
    try {
        client.Post(server.Url("/sql"), {{"a", "1"}}, [&](std::string_view piece) {
            seen += piece.size();
            if (seen > 1000) throw EDatabaseError("no more");
        });
        ADD_FAILURE() << "the post did not fail";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "no more");
    }
    EXPECT_LT(seen, 300000u);
}

// A loopback "proxy": a server that answers every request itself and records how it was asked.
class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        FReceived.Answer(FProxy.Server, ".*", "via proxy");
        FProxy.Start();
        FClient.ProxyParams.Host = "127.0.0.1";
        FClient.ProxyParams.Port = FProxy.Port();
    }

    TestServer FProxy;
    TReceived FReceived;
    THttpClient FClient;
    // A target that does not exist: only the proxy can answer.
    const std::string FTarget = "http://okv-webserver.invalid:8080/iokvwebserver.dll/sql";
};

TEST_F(ProxyTest, GoesThroughTheProxyWithoutCredentials) {
    FClient.ProxyParams.Username = "ana";
    FClient.ProxyParams.Password = "segredo";
    EXPECT_EQ(FClient.Post(FTarget, {{"q", "1"}}), "via proxy");
    EXPECT_EQ(FReceived.Path, FTarget);
    EXPECT_FALSE(FReceived.HasProxyAuthorization);
    EXPECT_EQ(FReceived.Body, "q=1&");
}

TEST_F(ProxyTest, SendsBasicCredentialsWhenAsked) {
    FClient.ProxyParams.BasicAuthentication = true;
    FClient.ProxyParams.Username = "ana";
    FClient.ProxyParams.Password = "s\xE9nha 1";
    EXPECT_EQ(FClient.Post(FTarget, {{"q", "1"}}), "via proxy");
    // base64 of the bytes "ana:s\xE9nha 1"
    EXPECT_EQ(FReceived.ProxyAuthorization, "Basic YW5hOnPpbmhhIDE=");
}

TEST_F(ProxyTest, UnreachableProxyFailsWithoutRevealingThePassword) {
    FClient.ProxyParams.Port = tvtest::FreeLoopbackPort();
    FClient.ProxyParams.BasicAuthentication = true;
    FClient.ProxyParams.Username = "ana";
    FClient.ProxyParams.Password = "segredo";
    const std::string message = PostError(FClient, FTarget);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("segredo"), std::string::npos) << message;
}

TEST_F(ProxyTest, EmptyHostConnectsDirectly) {
    TestServer target;
    TReceived direct;
    direct.Answer(target.Server, "/sql", "direct");
    target.Start();
    FClient.ProxyParams = TProxySettings{};
    FClient.ProxyParams.Port = FProxy.Port();
    setenv("http_proxy", FProxy.Url("").c_str(), 1);
    EXPECT_EQ(FClient.Post(target.Url("/sql"), {{"q", "1"}}), "direct");
    unsetenv("http_proxy");
    EXPECT_EQ(FReceived.Count, 0);
    EXPECT_EQ(direct.Path, "/sql");
}

// With a proxy host every exchange goes through the proxy, whatever the environment says.
TEST_F(ProxyTest, NoProxyOfTheEnvironmentDoesNotApply) {
    const std::string target = "http://127.0.0.1:" + std::to_string(tvtest::FreeLoopbackPort()) + "/sql";
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        SCOPED_TRACE(name);
        setenv(name, "*", 1);
        EXPECT_EQ(FClient.Post(target, {{"q", "1"}}), "via proxy");
        unsetenv(name);
        EXPECT_EQ(FReceived.Path, target);
    }
    EXPECT_EQ(FReceived.Count, 2);
}

// Proxy settings that cannot be used end the exchange before anything is sent, with a message
// that names the setting and never shows a password.
TEST_F(ProxyTest, UnusableSettingsAreRefusedClearly) {
    const std::string badPort =
        "Porta do proxy inv\xE1lida (ProxyPorta = %d): informe uma porta de 1 a 65535";
    const std::string userInfo = "O endere\xE7o do proxy (ProxyHost) n\xE3o pode conter usu\xE1rio e senha: "
                                 "use ProxyUsuario e ProxySenha";
    auto portMessage = [&](int port) {
        std::string m = badPort;
        m.replace(m.find("%d"), 2, std::to_string(port));
        return m;
    };
    const struct {
        const char* what;
        AnsiString host;
        int32_t port;
        std::string message;
    } cases[] = {
        {"no port", "127.0.0.1", 0, portMessage(0)},
        {"a negative port", "127.0.0.1", -1, portMessage(-1)},
        {"a port above 65535", "127.0.0.1", 70000, portMessage(70000)},
        {"user and password in the host", "ana:segredo@127.0.0.1", FProxy.Port(), userInfo},
        {"user info after a scheme", "http://ana:segredo@127.0.0.1", FProxy.Port(), userInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FClient.ProxyParams.Host = c.host;
        FClient.ProxyParams.Port = c.port;
        EXPECT_EQ(PostError(FClient, FTarget), c.message);
    }
    EXPECT_EQ(FReceived.Count, 0);
}

} // namespace
