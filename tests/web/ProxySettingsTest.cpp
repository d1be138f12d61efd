// What ApplyProxySettings puts into the dataset's HTTP client.
#include <gtest/gtest.h>

#include <ostream>

#include "data/OKVAppDataSet.h"

namespace {

// Varies the switch, user and password; host and port are the same in each case and are set in the
// test body. Expected lists host, port, the authentication flag, user name and password, in that
// order.
struct TCase {
    const char* What;
    bool UseProxy;
    AnsiString User, Pass;
    TProxySettings Expected;
};

void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.What;
}

// Adds nothing to the base; TEST_P needs a fixture class that carries the parameter type.
class ApplyProxySettingsTest : public ::testing::TestWithParam<TCase> {};

TEST_P(ApplyProxySettingsTest, SetsTheClient) {
    const TCase& c = GetParam();
    TOKVAppDataSet ds;
    // Whatever the client held before is replaced.
    ds.HttpClient().ProxyParams = {"antigo", 1, true, "velho", "senha velha"};
    ds.UseProxy = c.UseProxy;
    ds.ProxyHost = "proxy.local";
    ds.ProxyPort = 3128;
    ds.ProxyUser = c.User;
    ds.ProxyPass = c.Pass;
    // Copies the settings into the client, so the properties above must be set before this call.
    ds.ApplyProxySettings();
    const TProxySettings& p = ds.HttpClient().ProxyParams;
    EXPECT_EQ(p.Host, c.Expected.Host) << c.What;
    EXPECT_EQ(p.Port, c.Expected.Port) << c.What;
    EXPECT_EQ(p.BasicAuthentication, c.Expected.BasicAuthentication) << c.What;
    EXPECT_EQ(p.Username, c.Expected.Username) << c.What;
    EXPECT_EQ(p.Password, c.Expected.Password) << c.What;
}

// The user name alone decides on authentication: an empty one turns it off and drops the password,
// while a user with an empty password keeps it on. With the proxy switched off, host and port are
// cleared too, although the dataset still holds both.
INSTANTIATE_TEST_SUITE_P(Settings, ApplyProxySettingsTest,
                         ::testing::Values(TCase{"no proxy", false, "ana", "segredo", {"", 0, false, "", ""}},
                                           TCase{"proxy with credentials",
                                                 true,
                                                 "ana",
                                                 "s\xE9nha 1",
                                                 {"proxy.local", 3128, true, "ana", "s\xE9nha 1"}},
                                           TCase{"proxy without a user ignores the password",
                                                 true,
                                                 "",
                                                 "segredo",
                                                 {"proxy.local", 3128, false, "", ""}},
                                           TCase{"proxy with a user and an empty password",
                                                 true,
                                                 "ana",
                                                 "",
                                                 {"proxy.local", 3128, true, "ana", ""}}));

// ProxyHost is left unset, so the client must end up without a host even though the switch is on.
TEST(ApplyProxySettings, EmptyHostConnectsDirectly) {
    TOKVAppDataSet ds;
    ds.UseProxy = true;
    ds.ProxyPort = 8080;
    ds.ApplyProxySettings();
    EXPECT_EQ(ds.HttpClient().ProxyParams.Host, "");
    ds.UseProxy = false;
    // Applied again on the same dataset: the port must be 0 now, although ProxyPort still holds
    // 8080.
    ds.ApplyProxySettings();
    EXPECT_EQ(ds.HttpClient().ProxyParams.Port, 0);
}

} // namespace
