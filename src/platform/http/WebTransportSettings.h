// How the web-server exchanges travel, beyond the components' published settings: the time one
// exchange may take and the certificate authorities of an https server. One value, read from the
// settings file with Read and put into an HTTP client with ApplyTo; a new setting is a field here,
// its key in Read and its effect in ApplyTo.
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"

class TIniFile;
class THttpClient;

struct TWebTransportSettings {
    static constexpr int32_t kDefaultTimeoutSeconds = 300;

    // Seconds one exchange with the web server may take in all (key WebServerTimeout; a value that
    // is not a whole number above 0 gives the default).
    int32_t TimeoutSeconds = kDefaultTimeoutSeconds;
    // PEM file of the authorities an https server must chain to (key WebServerCAFile); empty: the
    // system's store.
    AnsiString CAFile;

    // The settings of the file's section; a missing key keeps its default.
    static TWebTransportSettings Read(const TIniFile& ini, const AnsiString& section);
    // Puts every setting into the client.
    void ApplyTo(THttpClient& client) const;

    bool operator==(const TWebTransportSettings&) const = default;
};
