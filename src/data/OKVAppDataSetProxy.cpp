// Putting the dataset's proxy settings into its HTTP client before each exchange.
#include "data/OKVAppDataSet.h"

void TOKVAppDataSet::ApplyProxySettings() {
    TProxySettings& proxy = FHttpClient->ProxyParams;
    proxy = TProxySettings{};
    if (!UseProxy) return;
    proxy.Host = ProxyHost;
    proxy.Port = ProxyPort;
    if (!ProxyUser.empty()) {
        proxy.BasicAuthentication = true;
        proxy.Username = ProxyUser;
        proxy.Password = ProxyPass;
    }
}
