#pragma once
#include <string>

#include "debug/tcp/tcp_debug_server.h"
#include "runtime/session/session_state.h"

namespace kelvarune {

// The port a debug server listens on: `port`, or any free one (reported on the server's
// listening line) when KELVARUNE_TCP_ANY_PORT is 1, so that tests never race for a port.
int debug_server_port(int port);

// The idle time-out (KELVARUNE_TCP_IDLE_SECONDS, 1-86400, else 30 s) and the stop signals,
// for both debug servers.
debug::TcpServerSettings debug_server_settings();

// The folder the debug connection may name state and fingerprint files in: --state-dir, else
// the ROM's folder, where the state slots lie.
std::string debug_state_folder(const Args& args);

// The status text of the guest registers and frame counters both debug contexts share.
debug::TcpDebugServer::Context base_debug_context(SessionMachine& m);

// Touch commands first, then the game's own commands; false leaves the line to the server.
bool debug_line_hook(const RunOptions& options, const std::string& line, std::string& reply);

}  // namespace kelvarune
