#pragma once
// The platform's sockets, as the port probe needs them.

namespace kelvarune::launcher_net {

// 0 when the socket library is ready (or needs no start), else its error code.
int start_sockets();

enum class Bind { kBound, kBusy, kNoSocket };

// Binds an IPv4 UDP socket to 0.0.0.0:port and closes it at once.
Bind probe_udp_bind(int port);

}  // namespace kelvarune::launcher_net
