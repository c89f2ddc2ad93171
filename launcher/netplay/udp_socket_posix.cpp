/*
 * Tests a port by binding a new IPv4 datagram socket to it and closing that socket again. The
 * address comes from a scope shared by the whole process, so a scope must be set before the probes
 * it is meant for.
 */
#include "launcher/netplay/udp_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kelvarune::launcher_net {
namespace {

ProbeScope s_scope = ProbeScope::kAllInterfaces;

}  // namespace

int start_sockets() { return 0; }

void set_probe_scope(ProbeScope scope) { s_scope = scope; }

Bind probe_udp_bind(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Bind::kNoSocket;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(s_scope == ProbeScope::kLoopback ? INADDR_LOOPBACK : INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Every failed bind counts as busy, even one refused for lack of permission. Closing the
    // socket releases the port for the caller.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound ? Bind::kBound : Bind::kBusy;
}

}  // namespace kelvarune::launcher_net
