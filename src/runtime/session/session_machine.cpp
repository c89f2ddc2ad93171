/*
 * Passes the session to run_machine_phases and returns its exit code.
 */
#include "runtime/session/session_machine.h"

#include "runtime/session/session_run.h"

namespace kelvarune {

int run_machine(SessionStart& start, const RunOptions& options) { return run_machine_phases(start, options); }

}  // namespace kelvarune
