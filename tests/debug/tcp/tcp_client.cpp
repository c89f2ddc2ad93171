/*
 * Drives the debug server over a real loopback socket. ServerThread runs the server on its own
 * thread and waits for the bound port, which a Client then connects to. The client collects
 * received bytes in one buffer and cuts reply lines from it, so bytes beyond a line feed wait for
 * the next read. The end of the server thread is signalled through an atomic flag, which lets
 * join() give up after a time.
 */
#include "tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace tcptest {

namespace {

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

Client::Client(int port) : fd_(connect_loopback(port)) {}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

bool Client::send_raw(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test process.
        const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string Client::read_line(int timeout_ms) {
    // The deadline is set once, so a reply arriving in several chunks does not extend the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // An unfinished line left in the buffer is not returned.
        if (n <= 0) {
            closed_ = true;
            return {};
        }
        pending_.append(chunk, static_cast<size_t>(n));
    }
}

bool Client::closed_by_peer(int timeout_ms) {
    while (!closed_) {
        // Replies still on their way are read and dropped; the time starts anew with each of them.
        if (read_line(timeout_ms).empty() && !closed_) return false;
    }
    return true;
}

ServerThread::ServerThread(kelvarune::debug::TcpDebugServer::Context ctx,
                           kelvarune::debug::TcpServerSettings settings)
    : ctx_(std::move(ctx)), server_(std::move(settings)) {
    std::shared_ptr<std::atomic<int>> done = done_;
    thread_ = std::thread([this, done] {
        result_ = server_.run(0, ctx_);
        done->store(1);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A run() that ends before it binds sets the flag, which stops this wait early with port 0.
    while ((port_ = server_.bound_port()) == 0 && !done_->load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ServerThread::~ServerThread() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

bool ServerThread::join(int timeout_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done_->load()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joining after the flag makes result_ readable here. A successful join must not be repeated,
    // since the thread is no longer joinable.
    thread_.join();
    return true;
}

bool connection_refused(int port) {
    const int fd = connect_loopback(port);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

}  // namespace tcptest
