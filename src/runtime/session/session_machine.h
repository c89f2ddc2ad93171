#pragma once

#include "runtime/config/run_options.h"
#include "runtime/session/start/session_start.h"

namespace kelvarune {

// Everything after the first phase: the machine, the chosen run branch, the frame loop and the
// shutdown. Returns the session's exit code.
int run_machine(SessionStart& start, const RunOptions& options);

}  // namespace kelvarune
