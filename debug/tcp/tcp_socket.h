#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The few socket calls the debug server needs, over the platform's own interface.
namespace kelvarune::debug::tcp {

using SocketHandle = intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;  // all bits set

// A listening IPv4 stream socket on 127.0.0.1 (port 0 picks a free one). On failure the text
// names the step that failed, as the server prints it.
SocketHandle listen_loopback(int port, std::string* error);
// The port a socket is bound to, or 0.
int local_port(SocketHandle s);
SocketHandle accept_client(SocketHandle listener);
// Waits up to `timeout_ms` until a receive (or accept), or with `for_send` a send, would not
// block: 1 when ready, 0 when the time ran out or a signal cut the wait short, -1 on error.
int wait_ready(SocketHandle s, bool for_send, int timeout_ms);
// The bytes received (0 at the peer's end, negative on error).
long receive_some(SocketHandle s, char* buffer, size_t capacity);
// The bytes sent without blocking: 0 when the peer's window is full, negative on error or a
// closed peer, never a signal.
long send_some(SocketHandle s, const char* data, size_t length);
// True when the peer has closed its end (or the connection failed) and sent nothing unread.
bool peer_closed(SocketHandle s);
void shutdown_both(SocketHandle s);
// Ends the sending side only: the peer reads what was sent, then the end of the stream.
void shutdown_send(SocketHandle s);
void close_socket(SocketHandle s);

}  // namespace kelvarune::debug::tcp
