// The web-server settings of a database component: whether the web-server mode is on, the
// server's address and module names, the proxy, the wait window, compression and the time one
// exchange may take.
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"

class TLumoMultiTierProps {
public:
    bool Active = false; // web-server mode is on
    AnsiString URL;      // requests go to URL + "/" + WebServer + "/login" or "/sql"
    AnsiString WebServer = "iokvwebserver.dll";
    AnsiString AltWebServer = "okvwebserver.exe"; // copied into the queries, used by no exchange
    AnsiString ProxyHost;
    AnsiString ProxyPass;
    int32_t ProxyPort = 0;
    AnsiString ProxyUser; // empty: no proxy authentication
    bool UseProxy = false;
    bool ShowWait = false;
    bool Compressed = false;
    // Seconds one exchange with the web server may take in all (settings key WebServerTimeout).
    int32_t WebServerTimeout = kDefaultWebServerTimeout;
    static constexpr int32_t kDefaultWebServerTimeout = 300;
    AnsiString
        CAFile; // certificate authorities for an https URL (WebServerCAFile); empty: the system's store

    // Copies every setting.
    void Assign(const TLumoMultiTierProps& source) { *this = source; }
};
