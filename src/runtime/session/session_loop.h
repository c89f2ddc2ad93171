#pragma once

#include "runtime/session/session_state.h"

namespace kelvarune {

// The run without a debug server: branch set-up, the frame loop and its shutdown. Returns the
// session's exit code.
int run_frame_loop_branch(SessionMachine& m);

// The headless debug-server run (a TCP port was given) and its shutdown.
int run_debug_server_branch(SessionMachine& m);

}  // namespace kelvarune
