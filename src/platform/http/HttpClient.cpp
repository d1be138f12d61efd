#include "platform/http/HttpClient.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/http/CurlLibrary.h"

namespace {

struct CurlDeleter {
    void operator()(CURL* h) const { CurlLibrary().easy_cleanup(h); }
    void operator()(curl_slist* l) const { CurlLibrary().slist_free_all(l); }
};

// Why the callbacks ended a transfer early.
enum class TStop : uint8_t { None, TooLarge, HeaderTooLarge, ConflictingLength, OutOfMemory, Sink };

// What the callbacks collect during one request. The callbacks run inside libcurl and never throw.
struct TTransfer {
    // Borrowed from Post, as are the two sinks; the struct lives no longer than that call.
    CURL* Handle = nullptr;
    const THttpClient::TBodySink* Sink = nullptr;
    const THttpClient::TLengthSink* LengthSink = nullptr;
    int64_t MaxSize = 0;
    int64_t MaxHeader = 0;
    int64_t Received = 0;
    int64_t HeaderBytes = 0;
    std::string StatusLine;
    // Kept as text, and empty until the current response names a length.
    std::optional<std::string> ContentLength;
    TStop Stop = TStop::None;
    // Carries a sink's exception across libcurl's C code, to be rethrown in CheckOutcome.
    std::exception_ptr SinkError;
};

bool IsSuccess(long code) {
    return code >= 200 && code <= 299;
}

std::string_view TrimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    // The sum runs over the whole exchange and is not reset when another response begins, so
    // several header blocks share one limit.
    t->HeaderBytes += static_cast<int64_t>(n);
    if (t->HeaderBytes > t->MaxHeader) {
        t->Stop = TStop::HeaderTooLarge;
        return 0;
    }
    const std::string_view line(data, n);
    try {
        if (line.substr(0, 5) == "HTTP/") {
            // A new response begins (a proxy's reply may come first): its own fields follow.
            t->StatusLine = PrintableStatusLine(TrimLine(line));
            t->ContentLength.reset();
        } else if (const size_t colon = line.find(':');
                   colon != std::string_view::npos && SameText(line.substr(0, colon), "Content-Length")) {
            const std::string value(TrimLine(line.substr(colon + 1)));
            // Repeating the same value is accepted. The comparison is textual, so 12 and 012 count
            // as different.
            if (t->ContentLength && *t->ContentLength != value) {
                t->Stop = TStop::ConflictingLength;
                return 0;
            }
            t->ContentLength = value;
        }
    } catch (...) {
        // Exceptions must not travel through libcurl's C frames, so the failure is noted and the
        // transfer ended.
        t->Stop = TStop::OutOfMemory;
        return 0;
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    long code = 0;
    CurlLibrary().easy_getinfo(t->Handle, CURLINFO_RESPONSE_CODE, &code);
    if (!IsSuccess(code)) return 0; // a failure reply's body is never used: stop reading it
    if (static_cast<uint64_t>(t->Received) + n > static_cast<uint64_t>(t->MaxSize)) {
        t->Stop = TStop::TooLarge;
        return 0;
    }
    try {
        if (t->Received == 0 && t->LengthSink && *t->LengthSink) {
            curl_off_t length = -1;
            CurlLibrary().easy_getinfo(t->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            (*t->LengthSink)(static_cast<int64_t>(length));
        }
        t->Received += static_cast<int64_t>(n);
        (*t->Sink)(std::string_view(data, n));
    } catch (...) {
        t->SinkError = std::current_exception();
        t->Stop = TStop::Sink;
        return 0;
    }
    return n;
}

long NonNegative(int32_t v) {
    return v < 0 ? 0L : static_cast<long>(v);
}

[[noreturn]] void CannotStart() {
    throw EHttpError("N\xE3o foi poss\xEDvel iniciar o cliente HTTP");
}

// The proxy settings must name a host and a port of their own: a port left out would become
// libcurl's 1080, and credentials go only with a proxy user.
void CheckProxy(const TProxySettings& proxy) {
    if (proxy.Host.empty()) return;
    if (proxy.Host.find('@') != AnsiString::npos)
        throw EHttpError("O endere\xE7o do proxy (ProxyHost) n\xE3o pode conter usu\xE1rio e senha: "
                         "use ProxyUsuario e ProxySenha");
    if (proxy.Port < 1 || proxy.Port > 65535)
        throw EHttpError("Porta do proxy inv\xE1lida (ProxyPorta = " + std::to_string(proxy.Port) +
                         "): informe uma porta de 1 a 65535");
}

void SetRequest(CURL* h, const AnsiString& url, const AnsiString& body, curl_slist* headers) {
    CurlLibrary().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    CurlLibrary().easy_setopt(h, CURLOPT_URL, url.c_str());
    CurlLibrary().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    CurlLibrary().easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    CurlLibrary().easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    CurlLibrary().easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    CurlLibrary().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    CurlLibrary().easy_setopt(h, CURLOPT_POST, 1L);
    CurlLibrary().easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    CurlLibrary().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    CurlLibrary().easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // Larger pieces for the body's readers: fewer calls for a large reply.
    CurlLibrary().easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
}

// caFile: the authorities as the file system spells the name (UTF-8); empty: the system's store.
void SetTls(CURL* h, const std::string& caFile) {
    CurlLibrary().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    CurlLibrary().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) CurlLibrary().easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
}

void SetLimits(CURL* h, const THttpClient& c, const TTransfer& t) {
    CurlLibrary().easy_setopt(h, CURLOPT_CONNECTTIMEOUT, NonNegative(c.ConnectTimeoutSeconds));
    CurlLibrary().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    CurlLibrary().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, NonNegative(c.StallTimeoutSeconds));
    CurlLibrary().easy_setopt(h, CURLOPT_TIMEOUT, NonNegative(c.TotalTimeoutSeconds));
    if (t.MaxSize > 0)
        CurlLibrary().easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.MaxSize));
}

void SetProxy(CURL* h, const TProxySettings& proxy) {
    // An empty host means a direct connection: the proxy variables of the environment are not
    // used either. With a host every exchange goes through it, whatever NO_PROXY says.
    CurlLibrary().easy_setopt(h, CURLOPT_PROXY, proxy.Host.c_str());
    if (proxy.Host.empty()) return;
    CurlLibrary().easy_setopt(h, CURLOPT_NOPROXY, "");
    CurlLibrary().easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(proxy.Port));
    CurlLibrary().easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (proxy.BasicAuthentication) {
        CurlLibrary().easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        CurlLibrary().easy_setopt(h, CURLOPT_PROXYUSERNAME, proxy.Username.c_str());
        CurlLibrary().easy_setopt(h, CURLOPT_PROXYPASSWORD, proxy.Password.c_str());
    }
}

void SetCallbacks(CURL* h, TTransfer& t, char* errorText) {
    CurlLibrary().easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    CurlLibrary().easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    CurlLibrary().easy_setopt(h, CURLOPT_HEADERDATA, &t);
    CurlLibrary().easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    CurlLibrary().easy_setopt(h, CURLOPT_WRITEDATA, &t);
}

// Turns the way a transfer ended into the error it fails with, if any.
void CheckOutcome(const THttpClient& c, CURL* h, CURLcode result, const TTransfer& t, const char* errorText,
                  double seconds) {
    long code = 0;
    CurlLibrary().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    const bool haveStatus = code != 0 && !t.StatusLine.empty();

    if (t.Stop == TStop::Sink) std::rethrow_exception(t.SinkError);
    if (t.Stop == TStop::OutOfMemory) throw EHttpError("Mem\xF3ria insuficiente para a resposta do servidor");
    // libcurl refuses a single header field of more than 100 KB as "out of memory".
    if (t.Stop == TStop::HeaderTooLarge || (result == CURLE_OUT_OF_MEMORY && t.Received == 0))
        throw EHttpError(FormatMessage("O cabe\xE7"
                                       "alho da resposta do servidor \xE9 grande demais (mais de %s bytes)",
                                       std::to_string(c.MaxHeaderSize)));
    if (t.Stop == TStop::ConflictingLength)
        throw EHttpError("A resposta do servidor traz cabe\xE7"
                         "alhos Content-Length divergentes");
    if (haveStatus && !IsSuccess(code) &&
        (result == CURLE_OK || result == CURLE_FILESIZE_EXCEEDED || result == CURLE_WRITE_ERROR))
        throw EHttpError(t.StatusLine);
    if (t.Stop == TStop::TooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw EHttpError(
            FormatMessage("A resposta do servidor excede o limite de %s bytes", std::to_string(t.MaxSize)));
    if (result != CURLE_OK) {
        // libcurl's text is ASCII around what strerror says, in the locale's codeset.
        AnsiString reason =
            cp1252::fromSystem(errorText[0] ? errorText : CurlLibrary().easy_strerror(result));
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        if (result == CURLE_PEER_FAILED_VERIFICATION)
            throw EHttpError(FormatMessage("O certificado do servidor n\xE3o p\xF4"
                                           "de ser verificado: %s",
                                           reason));
        if (result == CURLE_SSL_CACERT_BADFILE)
            throw EHttpError("N\xE3o foi poss\xEDvel ler as autoridades certificadoras de " + c.CAFile +
                             ": " + reason);
        if (result == CURLE_OPERATION_TIMEDOUT && c.TotalTimeoutSeconds > 0 &&
            seconds >= c.TotalTimeoutSeconds - 0.5)
            reason = "a troca passou do limite de " + std::to_string(c.TotalTimeoutSeconds) +
                     (c.TotalTimeoutSeconds == 1 ? " segundo" : " segundos");
        if (result == CURLE_OPERATION_TIMEDOUT)
            throw EHttpError(FormatMessage("Tempo esgotado na comunica\xE7\xE3o com o servidor: %s", reason));
        // The connection ended before the length it announced, or before the last chunk, or it
        // was reset in the middle of a body that the close of the connection was to end.
        if (result == CURLE_PARTIAL_FILE || (result == CURLE_RECV_ERROR && t.Received > 0))
            throw EHttpError(FormatMessage("A resposta do servidor chegou incompleta: %s", reason));
        throw EHttpError(FormatMessage("Falha na comunica\xE7\xE3o com o servidor: %s", reason));
    }
    if (!IsSuccess(code)) throw EHttpError(haveStatus ? t.StatusLine : "HTTP " + std::to_string(code));
}

} // namespace

AnsiString PrintableStatusLine(std::string_view line) {
    // Control bytes become '?', so the line can stand in a message. A line of 250 bytes yields 200
    // characters and three dots.
    constexpr size_t kMax = 200;
    AnsiString out;
    for (size_t i = 0; i < line.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        out += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    if (line.size() > kMax) out += "...";
    return out;
}

std::string THttpClient::Post(const AnsiString& url, const std::vector<TFormField>& fields) {
    std::string body;
    // The text is returned only after the other overload succeeds; if it throws, the pieces
    // gathered so far are dropped.
    Post(url, fields, [&](std::string_view piece) { body.append(piece); });
    return body;
}

void THttpClient::Post(const AnsiString& url, const std::vector<TFormField>& fields, const TBodySink& sink,
                       const TLengthSink& onLength) {
    CheckProxy(ProxyParams);
    std::unique_ptr<CURL, CurlDeleter> handle(CurlLibrary().easy_init());
    if (!handle) CannotStart();
    CURL* h = handle.get();

    const AnsiString body = EncodeFormBody(fields);
    TTransfer transfer;
    transfer.Handle = h;
    transfer.Sink = &sink;
    transfer.LengthSink = &onLength;
    transfer.MaxSize = MaxReplySize < 0 ? 0 : MaxReplySize;
    transfer.MaxHeader = MaxHeaderSize < 0 ? 0 : MaxHeaderSize;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_slist* rawHeaders =
        CurlLibrary().slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    if (!rawHeaders) CannotStart();
    std::unique_ptr<curl_slist, CurlDeleter> headers(rawHeaders);

    SetCallbacks(h, transfer, errorText);
    SetRequest(h, url, body, headers.get());
    SetTls(h, cp1252::toUtf8(CAFile));
    SetLimits(h, *this, transfer);
    SetProxy(h, ProxyParams);

    const auto start = std::chrono::steady_clock::now();
    const CURLcode result = CurlLibrary().easy_perform(h);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CheckOutcome(*this, h, result, transfer, errorText, seconds);
}
