// Sockets on loopback shared by the test servers.
#pragma once

#include <string_view>

namespace vellumix::testing {

// A listening socket on 127.0.0.1 at a port the system picks (given in
// port); throws when none can be made.
int ListenOnLoopback(int& port);

// A connection to port on 127.0.0.1; -1 when none can be made.
int ConnectToLoopback(int port);

// Sends all of data; false when the peer went away.
bool SendAll(int fd, std::string_view data);

}  // namespace vellumix::testing
