#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/core/Exception.h"

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the callbacks collect during one request. The callbacks run inside libcurl and never throw.
struct TTransfer {
    CURL* Handle = nullptr;
    std::string Body;
    std::string StatusLine;
    int64_t MaxSize = 0;
    bool TooLarge = false;
    bool OutOfMemory = false;
};

bool IsSuccess(long code) {
    return code >= 200 && code <= 299;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.substr(0, 5) == "HTTP/") {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        try {
            t->StatusLine.assign(line);
        } catch (...) {
            t->OutOfMemory = true;
            return 0;
        }
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t n = size * count;
    long code = 0;
    curl_easy_getinfo(t->Handle, CURLINFO_RESPONSE_CODE, &code);
    if (!IsSuccess(code)) return 0; // a failure reply's body is never used: stop reading it
    if (static_cast<uint64_t>(t->Body.size()) + n > static_cast<uint64_t>(t->MaxSize)) {
        t->TooLarge = true;
        return 0;
    }
    try {
        t->Body.append(data, n);
    } catch (...) {
        t->OutOfMemory = true;
        return 0;
    }
    return n;
}

long NonNegative(int32_t v) {
    return v < 0 ? 0L : static_cast<long>(v);
}

} // namespace

std::string THttpClient::Post(const AnsiString& url, const std::vector<TFormField>& fields) {
    InitCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw EHttpError("N\xE3o foi poss\xEDvel iniciar o cliente HTTP");
    CURL* h = handle.get();

    const AnsiString body = EncodeFormBody(fields);
    TTransfer transfer;
    transfer.Handle = h;
    transfer.MaxSize = MaxReplySize < 0 ? 0 : MaxReplySize;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_slist* rawHeaders = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    if (!rawHeaders) throw EHttpError("N\xE3o foi poss\xEDvel iniciar o cliente HTTP");
    std::unique_ptr<curl_slist, CurlDeleter> headers(rawHeaders);

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = cp1252::toUtf8(CAFile); // a file name, as the file system spells it
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, NonNegative(ConnectTimeoutSeconds));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, NonNegative(StallTimeoutSeconds));
    if (transfer.MaxSize > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.MaxSize));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    // An empty host means a direct connection: the proxy variables of the environment are not
    // used either.
    curl_easy_setopt(h, CURLOPT_PROXY, ProxyParams.Host.c_str());
    if (!ProxyParams.Host.empty()) {
        if (ProxyParams.Port > 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(ProxyParams.Port));
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (ProxyParams.BasicAuthentication) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, ProxyParams.Username.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, ProxyParams.Password.c_str());
        }
    }

    const CURLcode result = curl_easy_perform(h);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    const bool haveStatus = code != 0 && !transfer.StatusLine.empty();

    if (transfer.OutOfMemory) throw EHttpError("Mem\xF3ria insuficiente para a resposta do servidor");
    if (haveStatus && !IsSuccess(code) &&
        (result == CURLE_OK || result == CURLE_FILESIZE_EXCEEDED || result == CURLE_WRITE_ERROR))
        throw EHttpError(transfer.StatusLine);
    if (transfer.TooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw EHttpError(FormatMessage("A resposta do servidor excede o limite de %s bytes",
                                       std::to_string(transfer.MaxSize)));
    if (result != CURLE_OK) {
        AnsiString reason = errorText[0] ? AnsiString(errorText) : AnsiString(curl_easy_strerror(result));
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        if (result == CURLE_PEER_FAILED_VERIFICATION)
            throw EHttpError(FormatMessage("O certificado do servidor n\xE3o p\xF4"
                                           "de ser verificado: %s",
                                           reason));
        if (result == CURLE_SSL_CACERT_BADFILE)
            throw EHttpError("N\xE3o foi poss\xEDvel ler as autoridades certificadoras de " + CAFile + ": " +
                             reason);
        if (result == CURLE_OPERATION_TIMEDOUT)
            throw EHttpError(FormatMessage("Tempo esgotado na comunica\xE7\xE3o com o servidor: %s", reason));
        throw EHttpError(reason);
    }
    if (!IsSuccess(code)) throw EHttpError(haveStatus ? transfer.StatusLine : "HTTP " + std::to_string(code));
    return std::move(transfer.Body);
}
