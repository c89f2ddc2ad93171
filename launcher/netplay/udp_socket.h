#pragma once
// The platform's sockets, as the port probe needs them.

namespace kelvarune::launcher_net {

// 0 when the socket library is ready (or needs no start), else its error code.
int start_sockets();

enum class Bind { kBound, kBusy, kNoSocket };

// Where the probe binds: every interface, as the netplay service will, or only the loopback, so
// that the screens' tests involve nothing outside the machine.
enum class ProbeScope { kAllInterfaces, kLoopback };
void set_probe_scope(ProbeScope scope);

// Binds an IPv4 UDP socket to the scope's address and the port, and closes it at once.
Bind probe_udp_bind(int port);

}  // namespace kelvarune::launcher_net
