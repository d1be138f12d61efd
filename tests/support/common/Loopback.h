// TCP on 127.0.0.1 for the tests' own servers, relays and raw clients: the address of a port, a
// listening socket, a free port, a connection, and a send of every byte.
#pragma once

#include <netinet/in.h>

#include <string_view>

namespace tvtest {

// 127.0.0.1 at the port (0: any free one).
sockaddr_in LoopbackAddress(int port);
// A socket listening on 127.0.0.1 at the port (0: any free one), with SO_REUSEADDR so that a
// port let go a moment ago can be taken again; the port it got goes to boundPort. -1 when the
// socket cannot listen.
int ListenOnLoopback(int port, int backlog, int& boundPort);
// A loopback port on which nothing listens right now, or 0 when none could be had.
int FreeLoopbackPort();
// A connected loopback socket to the port, or -1; from the source address when one is given
// (another address of 127.0.0.0/8, to stand for a second client machine).
int ConnectLoopback(int port, const char* source = nullptr);
// Writes every byte unless the peer goes away; false then.
bool SendAll(int fd, std::string_view bytes);

} // namespace tvtest
