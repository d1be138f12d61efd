// The HTTP client of the web-server exchanges: form posts over libcurl, with an optional proxy,
// time limits and limits on the size of the reply and of its header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/http/FormBody.h"

struct TProxySettings {
    AnsiString Host; // empty: connect directly
    int32_t Port = 0;
    bool BasicAuthentication = false;
    AnsiString Username, Password;
};

class THttpClient {
public:
    TProxySettings ProxyParams;
    // Time allowed to open the connection.
    int32_t ConnectTimeoutSeconds = 15;
    // A transfer that moves less than one byte a second for this long is aborted.
    int32_t StallTimeoutSeconds = 60;
    // The whole exchange, from connecting to the last byte of the reply; 0 or less: no limit.
    int32_t TotalTimeoutSeconds = 300;
    // A longer reply body is refused.
    int64_t MaxReplySize = int64_t{1} << 30;
    // A reply whose status line and header fields take more bytes is refused.
    int64_t MaxHeaderSize = int64_t{64} << 10;
    // PEM file of the certificate authorities that an https server's certificate must chain to;
    // empty: the system's store. Certificates and host names are always verified.
    AnsiString CAFile;

    // Posts the fields, encoded by EncodeFormBody, over a new HTTP/1.0 connection and returns the
    // reply body. Fails with EHttpError: the reply's status line for a reply other than 2xx
    // (redirects are not followed), or, when the exchange itself fails, a Portuguese lead-in
    // (what failed: the connection, the time limit, the certificate) before libcurl's reason.
    std::string Post(const AnsiString& url, const std::vector<TFormField>& fields);

    // The same post, handing the body of a success reply to the sink piece by piece as it
    // arrives. An exception that the sink throws ends the exchange and passes to the caller.
    // onLength, when given, hears the body's announced length (-1 when none) before its first piece.
    using TBodySink = std::function<void(std::string_view piece)>;
    using TLengthSink = std::function<void(int64_t length)>;
    void Post(const AnsiString& url, const std::vector<TFormField>& fields, const TBodySink& sink,
              const TLengthSink& onLength = nullptr);
};

// A status line as an error text may show it: control bytes as '?', cut after 200 characters.
AnsiString PrintableStatusLine(std::string_view line);
