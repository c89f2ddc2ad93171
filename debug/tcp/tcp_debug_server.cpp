#include "debug/tcp/tcp_debug_server.h"

#include <cstdio>

namespace kelvarune::debug {

namespace {

constexpr size_t kReceiveBytes = 4096;
constexpr size_t kMaxPendingBytes = 0x40000;
constexpr std::string_view kLineTooLong = "{\"ok\":false,\"error\":\"line too long\"}\n";
constexpr std::string_view kHttpRefused = "{\"ok\":false,\"error\":\"http requests are refused\"}\n";

void close_exchanged(std::atomic<tcp::SocketHandle>& slot) {
    const tcp::SocketHandle old = slot.exchange(tcp::kInvalidSocket);
    if (old != tcp::kInvalidSocket) tcp::close_socket(old);
}

}  // namespace

TcpDebugServer::TcpDebugServer() : stop_requested_(0), listen_socket_(tcp::kInvalidSocket),
                                   client_socket_(tcp::kInvalidSocket) {}

void TcpDebugServer::stop() {
    stop_requested_.exchange(1);
    const tcp::SocketHandle client = client_socket_.load();
    if (client != tcp::kInvalidSocket) tcp::shutdown_both(client);
    const tcp::SocketHandle listener = listen_socket_.exchange(tcp::kInvalidSocket);
    if (listener == tcp::kInvalidSocket) return;
    // Closing alone does not wake a thread blocked in accept.
    tcp::shutdown_both(listener);
    tcp::close_socket(listener);
}

bool TcpDebugServer::run(int port, const Context& ctx) {
    std::string error;
    const tcp::SocketHandle listener = tcp::listen_loopback(port, &error);
    if (listener == tcp::kInvalidSocket) {
        std::fprintf(stderr, "tcp_debug_server: %s\n", error.c_str());
        return false;
    }
    bound_port_.store(tcp::local_port(listener));
    std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", bound_port_.load());
    std::fflush(stdout);
    listen_socket_.exchange(listener);
    if (stop_requested_.load()) close_exchanged(listen_socket_);
    while (!stop_requested_.load()) {
        const tcp::SocketHandle current = listen_socket_.load();
        if (current == tcp::kInvalidSocket) break;
        const tcp::SocketHandle client = tcp::accept_client(current);
        if (client == tcp::kInvalidSocket) continue;
        client_socket_.exchange(client);
        // A stop that came between accept and the exchange missed this client.
        if (stop_requested_.load()) tcp::shutdown_both(client);
        const bool quit = serve_client(client, ctx);
        close_exchanged(client_socket_);
        if (quit) break;
    }
    close_exchanged(listen_socket_);
    bound_port_.store(0);
    return true;
}

// True when the client sent quit.
bool TcpDebugServer::serve_client(tcp::SocketHandle client, const Context& ctx) {
    std::string pending;
    std::string reply;
    char chunk[kReceiveBytes];
    for (;;) {
        const long n = tcp::receive_some(client, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string_view line(pending.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (looks_like_http(line)) {
                tcp::send_all(client, kHttpRefused.data(), kHttpRefused.size());
                return false;
            }
            bool quit = false;
            reply.clear();
            dispatch_line(line, ctx, reply, &quit, &stop_requested_);
            reply.push_back('\n');
            if (!tcp::send_all(client, reply.data(), reply.size())) return false;
            if (quit) return true;
        }
        pending.erase(0, start);
        if (pending.size() > kMaxPendingBytes) {
            tcp::send_all(client, kLineTooLong.data(), kLineTooLong.size());
            return false;
        }
    }
}

}  // namespace kelvarune::debug
