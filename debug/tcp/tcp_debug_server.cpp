#include "debug/tcp/tcp_debug_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace kelvarune::debug {

namespace {

constexpr size_t kReceiveBytes = 4096;
constexpr size_t kMaxPendingBytes = 0x40000;
constexpr std::string_view kLineTooLong = "{\"ok\":false,\"error\":\"line too long\"}\n";
constexpr std::string_view kHttpRefused = "{\"ok\":false,\"error\":\"http requests are refused\"}\n";
// The longest a wait goes without asking whether the server is to stop.
constexpr int kStopPollMs = 50;
// After a refusal, how long and how much of the client's further input is read and dropped
// while it takes the reply; a client that sends on past this is cut off.
constexpr int kDrainMs = 2000;
constexpr size_t kMaxDrainBytes = 16u << 20;

void close_exchanged(std::atomic<tcp::SocketHandle>& slot) {
    const tcp::SocketHandle old = slot.exchange(tcp::kInvalidSocket);
    if (old != tcp::kInvalidSocket) tcp::close_socket(old);
}

}  // namespace

TcpDebugServer::TcpDebugServer(TcpServerSettings settings)
    : settings_(std::move(settings)), stop_requested_(0), listen_socket_(tcp::kInvalidSocket),
      client_socket_(tcp::kInvalidSocket) {}

bool TcpDebugServer::stopping() {
    if (stop_requested_.load()) return true;
    if (!settings_.stop_wanted || !settings_.stop_wanted()) return false;
    stop();
    return true;
}

TcpDebugServer::Clock::time_point TcpDebugServer::idle_deadline() const {
    return Clock::now() + std::chrono::milliseconds(settings_.idle_timeout_ms);
}

bool TcpDebugServer::await(tcp::SocketHandle s, bool for_send, const Clock::time_point* until) {
    while (!stopping()) {
        int wait = kStopPollMs;
        if (until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
            if (left <= 0) return false;
            wait = static_cast<int>(std::min<long long>(wait, left));
        }
        const int ready = tcp::wait_ready(s, for_send, wait);
        if (ready != 0) return ready > 0;
    }
    return false;
}

// Every byte, or false when the client is gone, takes nothing for the idle time or the server stops.
bool TcpDebugServer::send_reply(tcp::SocketHandle client, std::string_view bytes, Clock::time_point& idle_until) {
    while (!bytes.empty()) {
        if (!await(client, true, &idle_until)) return false;
        const long n = tcp::send_some(client, bytes.data(), bytes.size());
        if (n < 0) return false;
        if (n > 0) idle_until = idle_deadline();
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Closing a socket with input unread resets the connection, and the client would lose the
// reply. So the reply goes out, the sending side ends, and what the client still sends is read
// and dropped, within bounds, until it closes its end.
void TcpDebugServer::refuse(tcp::SocketHandle client, std::string_view reply, Clock::time_point& idle_until) {
    if (!send_reply(client, reply, idle_until)) return;
    tcp::shutdown_send(client);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kDrainMs);
    char chunk[kReceiveBytes];
    for (size_t drained = 0; drained < kMaxDrainBytes && await(client, false, &until);) {
        const long n = tcp::receive_some(client, chunk, sizeof chunk);
        if (n <= 0) return;
        drained += static_cast<size_t>(n);
    }
}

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
    while (!stopping()) {
        const tcp::SocketHandle current = listen_socket_.load();
        if (current == tcp::kInvalidSocket) break;
        if (!await(current, false, nullptr)) continue;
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
    // A long command ends early once nobody waits for its reply.
    const std::function<bool()> cancelled = [this, client] { return stopping() || tcp::peer_closed(client); };
    // Counts from the last complete request or the last reply byte the client took, so that bytes
    // that never make a line cannot hold the one client place.
    Clock::time_point idle_until = idle_deadline();
    for (;;) {
        if (!await(client, false, &idle_until)) return false;
        const long n = tcp::receive_some(client, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string_view line(pending.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (looks_like_http(line)) {
                refuse(client, kHttpRefused, idle_until);
                return false;
            }
            bool quit = false;
            reply.clear();
            dispatch_line(line, ctx, reply, &quit, &cancelled);
            reply.push_back('\n');
            idle_until = idle_deadline();
            if (!send_reply(client, reply, idle_until)) return false;
            if (quit) return true;
        }
        pending.erase(0, start);
        if (pending.size() > kMaxPendingBytes) {
            refuse(client, kLineTooLong, idle_until);
            return false;
        }
    }
}

}  // namespace kelvarune::debug
