#include "runtime/session_machine.h"

namespace kelvarune {

// The machine, its run branches and the frame loop are not built yet: a session that passed its
// checks ends here, successfully.
int run_machine(SessionStart&, const RunOptions&) { return 0; }

}  // namespace kelvarune
