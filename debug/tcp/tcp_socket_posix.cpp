/*
 * Carries out the debug server's socket calls on POSIX sockets, where a handle is simply the file
 * descriptor widened to SocketHandle. The sockets stay in blocking mode, so a caller uses
 * wait_ready before it accepts or receives, while send_some asks for a non-blocking send on each
 * call. A returned descriptor belongs to the caller until close_socket.
 */
#include "debug/tcp/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvarune::debug::tcp {

namespace {

// The largest port that fits the 16-bit field; 65536 would be cut to 0, which asks for a free port
// instead.
constexpr int kMaxPort = 65535;

int fd_of(SocketHandle s) { return static_cast<int>(s); }

}  // namespace

SocketHandle listen_loopback(int port, std::string* error) {
    // A port past 16 bits would otherwise be cut down to another, unrelated port.
    if (port < 0 || port > kMaxPort) {
        *error = "bind 127.0.0.1:" + std::to_string(port) + " failed";
        return kInvalidSocket;
    }
    // Close-on-exec keeps a child process from inheriting the socket and holding the port open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "socket() failed";
        return kInvalidSocket;
    }
    // Lets a restarted server bind its port again while old connections on it are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "bind 127.0.0.1:" + std::to_string(port) + " failed";
        ::close(fd);
        return kInvalidSocket;
    }
    if (::listen(fd, 1) != 0) {
        *error = "listen failed";
        ::close(fd);
        return kInvalidSocket;
    }
    return fd;
}

// After a bind to port 0 this is how the port picked by the system becomes known.
int local_port(SocketHandle s) {
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    if (::getsockname(fd_of(s), reinterpret_cast<sockaddr*>(&addr), &size) != 0) return 0;
    return ntohs(addr.sin_port);
}

SocketHandle accept_client(SocketHandle listener) {
    sockaddr_in addr{};
    socklen_t size = sizeof addr;
    const int fd = ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&addr), &size, SOCK_CLOEXEC);
    return fd < 0 ? kInvalidSocket : fd;
}

long receive_some(SocketHandle s, char* buffer, size_t capacity) {
    for (;;) {
        const ssize_t n = ::recv(fd_of(s), buffer, capacity, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

// An interrupted wait counts as not ready, which brings the server's await loop back to its stop
// check and its deadline.
int wait_ready(SocketHandle s, bool for_send, int timeout_ms) {
    pollfd p{fd_of(s), static_cast<short>(for_send ? POLLOUT : POLLIN), 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    // A hung-up or failed socket is "ready": the call that follows reports the end.
    return 1;
}

long send_some(SocketHandle s, const char* data, size_t length) {
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        // MSG_DONTWAIT makes a full send buffer return at once, reported as 0, so the caller can
        // wait with its own time limit.
        const ssize_t n = ::send(fd_of(s), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool peer_closed(SocketHandle s) {
    if (wait_ready(s, false, 0) <= 0) return false;
    char byte = 0;
    // Peeking leaves the byte in place for the next receive_some. Unread input gives 1 and so
    // hides a close behind it until that input has been read.
    const ssize_t n = ::recv(fd_of(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void shutdown_both(SocketHandle s) { ::shutdown(fd_of(s), SHUT_RDWR); }

void shutdown_send(SocketHandle s) { ::shutdown(fd_of(s), SHUT_WR); }

void close_socket(SocketHandle s) { ::close(fd_of(s)); }

}  // namespace kelvarune::debug::tcp
