// A loopback web server for the exchange tests: it plays the reply it was given to every POST,
// and records each request as it arrived (target, version, content type, body and its decoded
// fields, the Proxy-Authorization header, and whether a wait window was open at that moment).
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/WaitWindow.h"

struct TRecordedRequest {
    std::string Target, Version, ContentType, Body, ProxyAuthorization;
    bool HasProxyAuthorization = false;
    int WaitWindowsOpen = 0;
    std::vector<std::pair<std::string, std::string>> Fields; // decoded, in order

    // The decoded value of the first field of that name, or "<none>".
    std::string Field(const std::string& name) const {
        for (const auto& [n, v] : Fields)
            if (n == name) return v;
        return "<none>";
    }
};

class ScriptedServer {
public:
    // waits: the recording service whose open windows each request notes (may be null).
    explicit ScriptedServer(const RecordingWaitWindows* waits = nullptr) : FWaits(waits) {
        FServer.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> guard(FLock);
            TRecordedRequest r;
            r.Target = req.target;
            r.Version = req.version;
            r.ContentType = req.get_header_value("Content-Type");
            r.Body = req.body;
            r.HasProxyAuthorization = req.has_header("Proxy-Authorization");
            r.ProxyAuthorization = req.get_header_value("Proxy-Authorization");
            // The client blocks in the request while this runs.
            r.WaitWindowsOpen = FWaits ? FWaits->Open : 0;
            r.Fields = DecodeForm(req.body);
            FRequests.push_back(std::move(r));
            res.status = FStatus;
            res.set_content(FReply, "text/html");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        FServer.stop();
        FThread.join();
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort); }
    int Port() const { return FPort; }

    // What the next requests get.
    void Play(int status, std::string body) {
        std::lock_guard<std::mutex> guard(FLock);
        FStatus = status;
        FReply = std::move(body);
    }

    std::vector<TRecordedRequest> Requests() {
        std::lock_guard<std::mutex> guard(FLock);
        return FRequests;
    }
    TRecordedRequest Last() {
        std::lock_guard<std::mutex> guard(FLock);
        return FRequests.empty() ? TRecordedRequest{} : FRequests.back();
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(FLock);
        return FRequests.size();
    }

    // name=value&... with '+' for a space and %XX for a byte.
    static std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body) {
        std::vector<std::pair<std::string, std::string>> fields;
        size_t start = 0;
        while (start < body.size()) {
            size_t end = body.find('&', start);
            if (end == std::string::npos) end = body.size();
            const std::string pair = body.substr(start, end - start);
            const size_t eq = pair.find('=');
            fields.emplace_back(pair.substr(0, eq),
                                eq == std::string::npos ? "" : Unescape(pair.substr(eq + 1)));
            start = end + 1;
        }
        return fields;
    }

private:
    static std::string Unescape(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    const RecordingWaitWindows* FWaits;
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    std::mutex FLock;
    int FStatus = 200;
    std::string FReply;
    std::vector<TRecordedRequest> FRequests;
};
