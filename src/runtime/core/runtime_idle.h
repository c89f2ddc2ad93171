#pragma once
// Idle-loop elision: a loop whose passes change nothing is skipped ahead by whole passes to just
// before the next device event. Translated code reports its loop back-edges with
// runtime_idle_backedge (runtime/runtime_arm.h).
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// KELVARUNE_IDLE_ELISION, on unless "0". A switch of the process that tests turn off around
// whole machines, not run state: the run-start reset keeps it.
extern bool g_idle_elision_on;

}  // extern "C"

namespace kelvarune {

// Forgets every loop site and the VCOUNT-spin progress (after the machine state was replaced).
void idle_forget_sites();
size_t idle_site_count();
// The totals line that a process with elided loops prints at exit.
void idle_print_totals();

}  // namespace kelvarune
