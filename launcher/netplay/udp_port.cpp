/*
 * Finds local UDP ports that can be bound and rewrites the port in "host:port" texts. The port
 * searches start the socket library before they probe, then try one port at a time and stop at the
 * first that binds. The endpoint functions work on text alone, so they need no start.
 */
#include "launcher/netplay/udp_port.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/netplay/udp_socket.h"

namespace {

constexpr int kDefaultPort = 7777;
constexpr int kDefaultTries = 32;
constexpr int kFirstGuestPort = 7778;
constexpr int kLastGuestPort = 7809;
constexpr int kGuestBindMinBuffer = 16;
constexpr size_t kMaxHost = 63;

bool valid_port(long port) { return port >= 1 && port <= 65535; }

bool bound(int port) { return kelvarune::launcher_net::probe_udp_bind(port) == kelvarune::launcher_net::Bind::kBound; }

// Copies `text` and a terminator into the buffer, cut to fit; false when it had to be cut.
bool put(char* buffer, int size, const std::string& text) {
    // Needs a size of at least 1, as 0 would wrap to a huge room; both callers ask for more.
    const size_t room = static_cast<size_t>(size) - 1;
    const size_t n = text.size() < room ? text.size() : room;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return n == text.size();
}

}  // namespace

int lng_net_startup() { return kelvarune::launcher_net::start_sockets(); }

int launcher_udp_port_available(int port) {
    if (!valid_port(port) || lng_net_startup() != 0) return 0;
    return bound(port) ? 1 : 0;
}

int launcher_udp_find_free_port(int start, int tries) {
    if (!valid_port(start)) start = kDefaultPort;
    if (tries <= 0) tries = kDefaultTries;
    if (lng_net_startup() != 0) return -1;
    // The cap can end the search early: from 65530 with 32 tries, only the six ports up to 65535
    // are probed.
    for (long port = start; port < long{start} + tries && port <= 65535; ++port) {
        if (bound(static_cast<int>(port))) return static_cast<int>(port);
    }
    return -1;
}

int launcher_udp_prepare_guest_bind(char* buffer, int size) {
    if (!buffer || size < kGuestBindMinBuffer || lng_net_startup() != 0) return -1;
    for (int port = kFirstGuestPort; port <= kLastGuestPort; ++port) {
        if (!bound(port)) continue;
        return put(buffer, size, "0.0.0.0:" + std::to_string(port)) ? 0 : -1;
    }
    return -1;
}

int launcher_endpoint_port(const char* text) {
    const char* colon = text ? std::strrchr(text, ':') : nullptr;
    if (!colon || colon[1] == '\0') return kDefaultPort;
    // Reading stops at the first character that is no digit: "host:80x" gives 80, while "host:x"
    // gives 0 and so 7777.
    const long port = std::strtol(colon + 1, nullptr, 10);
    return valid_port(port) ? static_cast<int>(port) : kDefaultPort;
}

int launcher_endpoint_set_port(char* buffer, int size, int port) {
    if (!buffer || size < 4 || !valid_port(port)) return -1;
    // The host is copied out before the buffer is overwritten, and strnlen keeps the read within
    // `size` when there is no terminator.
    std::string host(buffer, strnlen(buffer, static_cast<size_t>(size)));
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos) host.resize(colon);
    if (host.size() > kMaxHost) host.resize(kMaxHost);
    if (host.empty()) host = "0.0.0.0";
    return put(buffer, size, host + ":" + std::to_string(port)) ? 0 : -1;
}
