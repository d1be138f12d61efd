// Raw HTTP exchanges with a server on loopback, for requests that no well-behaved client sends:
// bytes written as they stand, in pieces and slowly if asked, and the reply read until the
// server closes the connection.
#pragma once

#include <chrono>
#include <string>

namespace tvtest {

// A connected loopback socket to the port, or -1.
int ConnectLoopback(int port);
// Writes every byte; false when the connection failed.
bool SendAll(int fd, const std::string& bytes);
// Reads until the peer closes or the time passes.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Connects, sends the request, reads the reply and closes.
std::string RawExchange(int port, const std::string& request);
// The status code of a raw reply ("HTTP/1.1 413 ..."), or 0.
int StatusOf(const std::string& reply);
// A form post of that body to the path, as the viewer's client sends it.
std::string FormPost(const std::string& path, const std::string& body, const std::string& extraHeaders = "");

} // namespace tvtest
