#pragma once

#include "runtime/config/run_options.h"
#include "runtime/session/start/session_start.h"

namespace kelvarune {

// Translated code and the present hook inside it run deep on the host stack.
inline constexpr size_t kGuestStackBytes = 16u << 20;

// The machine start-up, the chosen run and the shutdown, on a thread with a guest-sized stack.
// Returns the session's exit code.
int run_machine_phases(SessionStart& start, const RunOptions& options);

}  // namespace kelvarune
