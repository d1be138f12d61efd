// The in-memory dataset of the web-server exchange: a client dataset with the settings the
// exchange needs (server address and module, database name, credentials, compression, proxy) and
// the HTTP client it owns for its whole life.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dataset/ClientDataSet.h"
#include "platform/http/HttpClient.h"

class TOKVAppDataSet : public TClientDataSet {
public:
    explicit TOKVAppDataSet(AnsiString name = "");
    ~TOKVAppDataSet() override;

    AnsiString URL;
    AnsiString WebServer = "iokvwebserver.dll";
    AnsiString AltWebServer = "okvwebserver.exe"; // used by no exchange
    AnsiString DataBaseName;                      // sent as field db
    AnsiString User;                              // sent as field u
    AnsiString Password;                          // sent as field p
    bool Compressed = false;
    bool UseProxy = false;
    AnsiString ProxyHost;
    int32_t ProxyPort = 0;
    AnsiString ProxyUser;
    AnsiString ProxyPass;

    THttpClient& HttpClient() { return *FHttpClient; }

    // Posts the statement to the web server and loads the result (the web-server exchange).
    virtual void ExecuteRemote(const AnsiString& sql, bool showWait);

private:
    std::unique_ptr<THttpClient> FHttpClient;
};
