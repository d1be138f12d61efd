// Raw HTTP exchanges with a server on loopback, for requests that no well-behaved client sends:
// bytes written as they stand, in pieces and slowly if asked, and the reply read until the
// server closes the connection.
#pragma once

#include <chrono>
#include <string>

#include "support/common/Loopback.h" // ConnectLoopback, SendAll

namespace tvtest {

// Reads until the peer closes or the time passes.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Connects (from the source address, when given), sends the request, reads the reply and closes.
std::string RawExchange(int port, const std::string& request, const char* source = nullptr);
// The status code of a raw reply ("HTTP/1.1 413 ..."), or 0.
int StatusOf(const std::string& reply);
// A form post of that body to the path, as the viewer's client sends it.
std::string FormPost(const std::string& path, const std::string& body, const std::string& extraHeaders = "");

} // namespace tvtest
