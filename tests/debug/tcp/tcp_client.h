#pragma once
// A loopback client of the debug server, and the server run on a thread of its own.
#include <memory>
#include <string>
#include <thread>

#include "debug/tcp/tcp_debug_server.h"

namespace tcptest {

class Client {
public:
    explicit Client(int port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False when the connection failed before every byte went out.
    bool send_raw(const std::string& bytes);
    // The next reply line without its line feed; "" with closed() set when the peer closed, or
    // after `timeout_ms` without one.
    std::string read_line(int timeout_ms = 10000);
    std::string ask(const std::string& line, int timeout_ms = 10000) {
        send_raw(line + "\n");
        return read_line(timeout_ms);
    }
    // True when the server closes the connection within the time.
    bool closed_by_peer(int timeout_ms = 5000);
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    std::string pending_;
    bool closed_ = false;
};

// `run` on a thread with an ephemeral port; the destructor stops and joins it.
class ServerThread {
public:
    explicit ServerThread(kelvarune::debug::TcpDebugServer::Context ctx,
                          kelvarune::debug::TcpServerSettings settings = {});
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    int port() const { return port_; }
    kelvarune::debug::TcpDebugServer& server() { return server_; }
    // Waits for run() to return; false when it is still running after the time.
    bool join(int timeout_ms = 5000);
    bool result() const { return result_; }

private:
    kelvarune::debug::TcpDebugServer::Context ctx_;
    kelvarune::debug::TcpDebugServer server_;
    std::thread thread_;
    std::shared_ptr<std::atomic<int>> done_ = std::make_shared<std::atomic<int>>(0);
    bool result_ = false;
    int port_ = 0;
};

// True when a connection to the port is refused.
bool connection_refused(int port);

}  // namespace tcptest
