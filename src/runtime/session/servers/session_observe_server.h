#pragma once
#include <functional>
#include <memory>
#include <thread>

#include "debug/tcp/tcp_debug_server.h"
#include "runtime/session/servers/observe_slot.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// The debug server beside a windowed run: reads, touch and game commands, and savestates, on a
// thread of its own. Whatever touches the guest is handed to the main thread through the slot,
// so the server never races the running game; it cannot step or pause.
class ObserveServer {
public:
    explicit ObserveServer(SessionMachine& m) : m_(m) {}
    ~ObserveServer() { stop(); }
    ObserveServer(const ObserveServer&) = delete;
    ObserveServer& operator=(const ObserveServer&) = delete;

    // Starts the server's thread on 127.0.0.1:port.
    void start(int port);
    // Main thread, at each host service: serves the pending request; `after_load` follows a
    // successful load.
    void serve(const std::function<void()>& after_load);
    // Answers a waiting request "shutting down", stops the server and joins its thread.
    void stop();

private:
    debug::TcpDebugServer::Context context();
    bool serve_request(ObserveSlot::Request& r, std::string& error, const std::function<void()>& after_load);

    SessionMachine& m_;
    ObserveSlot slot_;
    std::unique_ptr<debug::TcpDebugServer> server_;
    std::thread thread_;
};

}  // namespace kelvarune
