// The web-server settings of a database component: whether the web-server mode is on, the
// server's address and module names, the proxy, the wait window, compression, and how the
// exchanges travel (their time limit, an https server's authorities).
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"
#include "platform/http/WebTransportSettings.h"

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
    // How the exchanges travel: their time limit and an https server's authorities.
    TWebTransportSettings Transport;

    // Copies every setting.
    void Assign(const TLumoMultiTierProps& source) { *this = source; }
};
