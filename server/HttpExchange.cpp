#include "HttpExchange.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace http = boost::beast::http;

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool lessName(const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

std::optional<std::string> THttpRequest::Header(const std::string& name) const {
    for (const auto& [n, v] : Headers)
        if (sameName(n, name)) return v;
    return std::nullopt;
}

size_t THttpRequest::HeaderCount(const std::string& name) const {
    return static_cast<size_t>(std::count_if(Headers.begin(), Headers.end(),
                                             [&](const auto& h) { return sameName(h.first, name); }));
}

THttpReply THttpReply::Text(int status, std::string text, std::string note) {
    THttpReply r;
    r.Status = status;
    r.Body = std::move(text);
    r.ContentType = "text/plain";
    r.Note = std::move(note);
    return r;
}

struct THttpRequestReader::Parser {
    http::request_parser<http::string_body> P;
};

THttpRequestReader::THttpRequestReader(size_t maxHeaderBytes, size_t maxBodyBytes)
    : FParser(std::make_unique<Parser>()) {
    FParser->P.header_limit(static_cast<std::uint32_t>(std::min<size_t>(maxHeaderBytes, UINT32_MAX)));
    FParser->P.body_limit(static_cast<std::uint64_t>(maxBodyBytes));
}

THttpRequestReader::~THttpRequestReader() = default;

THttpRequestReader::TState THttpRequestReader::fail(int status, const char* text, const char* note) {
    FFailure = THttpReply::Text(status, text, note);
    return TState::Failed;
}

THttpRequestReader::TState THttpRequestReader::Put(const char* data, size_t size) {
    if (size > 0) {
        FStarted = true;
        FPending.append(data, size);
    }
    return advance();
}

THttpRequestReader::TState THttpRequestReader::advance() {
    auto& p = FParser->P;
    for (;;) {
        if (FHeadDone && !FHeadReported) {
            FHeadReported = true;
            return TState::HeadRead;
        }
        if (p.is_done()) {
            FRequest.Body = std::move(p.get().body());
            return TState::Done;
        }
        if (FPending.empty()) return TState::NeedMore;
        boost::beast::error_code ec;
        const size_t used = p.put(boost::asio::buffer(FPending.data(), FPending.size()), ec);
        FPending.erase(0, used);
        if (!FHeadDone && (p.is_header_done() || (ec && ec != http::error::need_more))) {
            // What the log shows of a request that fails in its head is what was read of it.
            const auto& m = p.get();
            FRequest.Method = std::string(m.method_string());
            const std::string target(m.target());
            FRequest.Path = target.substr(0, target.find('?'));
            FRequest.Version = m.version() >= 11 ? 11 : 10;
        }
        if (ec == http::error::need_more) {
            if (used == 0) return TState::NeedMore;
            continue;
        }
        if (ec == http::error::body_limit) return fail(413, "Request too large\n", "body limit");
        if (ec == http::error::header_limit) return fail(400, "Request headers too large\n", "header limit");
        if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding)
            return fail(400, "Ambiguous request length\n", "request length");
        if (ec) return fail(400, "Bad request\n", "malformed request");
        if (!FHeadDone && p.is_header_done()) {
            FHeadDone = true;
            for (const auto& f : p.get())
                FRequest.Headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            // One length, one run of digits: anything else leaves it open where the body ends.
            const size_t lengths = FRequest.HeaderCount("Content-Length");
            if (lengths > 1 || (lengths == 1 && !httpwire::PlainLength(*FRequest.Header("Content-Length"))))
                return fail(400, "Ambiguous request length\n", "request length");
            if (auto te = FRequest.Header("Transfer-Encoding"); te && !sameName(*te, "chunked"))
                return fail(400, "Unsupported transfer coding\n", "request length");
        }
        if (used == 0 && !p.is_done() && !(FHeadDone && !FHeadReported)) return TState::NeedMore;
    }
}

THttpRequestReader::TState THttpRequestReader::End() {
    if (FParser->P.is_done()) return advance();
    if (!FStarted) return fail(0, "", "");
    return fail(400, "Incomplete request\n", "request cut");
}

namespace httpwire {

const char* StandardReason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

std::string Head(const THttpReply& reply, int version, int64_t length) {
    std::vector<std::pair<std::string, std::string>> headers = reply.Headers;
    headers.emplace_back("Connection", "close");
    if (length >= 0) headers.emplace_back("Content-Length", std::to_string(length));
    // Nothing a reply holds is ever run or shown as a page of its own by a browser.
    headers.emplace_back("Content-Security-Policy", "default-src 'none'");
    if (!reply.ContentType.empty()) headers.emplace_back("Content-Type", reply.ContentType);
    if (Chunked(version, length)) headers.emplace_back("Transfer-Encoding", "chunked");
    headers.emplace_back("X-Content-Type-Options", "nosniff");
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return lessName(a.first, b.first); });
    std::string out = "HTTP/1.1 " + std::to_string(reply.Status) + " " +
                      (reply.Reason.empty() ? StandardReason(reply.Status) : reply.Reason) + "\r\n";
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    return out;
}

std::string Chunk(const std::string& bytes) {
    char size[24];
    const int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    std::string out;
    out.reserve(static_cast<size_t>(n) + bytes.size() + 2);
    out.append(size, static_cast<size_t>(n));
    out += bytes;
    out += "\r\n";
    return out;
}

bool PlainLength(const std::string& value) {
    return !value.empty() && value.size() <= 19 &&
           std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string AnswerInMemory(IHttpHandler& handler, const std::string& request, size_t maxHeaderBytes,
                           size_t maxBodyBytes) {
    THttpRequestReader reader(maxHeaderBytes, maxBodyBytes);
    THttpReply reply;
    auto state = reader.Put(request.data(), request.size());
    for (;;) {
        if (state == THttpRequestReader::TState::HeadRead) {
            if (auto refused = handler.Check(reader.Request())) {
                reply = std::move(*refused);
                break;
            }
            state = reader.Put(nullptr, 0);
        } else if (state == THttpRequestReader::TState::NeedMore) {
            state = reader.End();
        } else if (state == THttpRequestReader::TState::Failed) {
            if (reader.Failure().Status == 0) return {};
            reply = reader.Failure();
            break;
        } else {
            reply = handler.Answer(reader.Request());
            break;
        }
    }
    const int version = reader.HeadDone() ? reader.Request().Version : 11;
    if (!reply.Source) return Head(reply, version, static_cast<int64_t>(reply.Body.size())) + reply.Body;
    const int64_t length = reply.Source->Length();
    const bool chunked = Chunked(version, length);
    std::string out = Head(reply, version, length), bytes;
    for (;;) {
        const auto step = reply.Source->Next(bytes);
        if (step == IReplySource::TStep::Piece) {
            out += chunked ? Chunk(bytes) : bytes;
            continue;
        }
        if (step == IReplySource::TStep::End && chunked) out += kLastChunk;
        break;
    }
    return out;
}

} // namespace httpwire
