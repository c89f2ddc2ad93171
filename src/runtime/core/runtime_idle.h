#pragma once
// Idle-loop elision: a loop whose passes change nothing is skipped ahead by whole passes to just
// before the next device event. Translated code reports its loop back-edges with
// runtime_idle_backedge (runtime/runtime_arm.h).
#include "runtime/runtime_arm.h"

#include <cstddef>
#include <cstdint>

extern "C" {

extern bool g_idle_elision_on;  // KELVARUNE_IDLE_ELISION, on unless "0"
extern uint64_t g_idle_confirmed_sites;  // skip operations
extern uint64_t g_idle_skipped_iters;
extern uint64_t g_idle_skipped_cycles;
extern uint64_t g_vcount_spin_progress;  // skips of VCOUNT-polling loops

}  // extern "C"

namespace kelvarune {

// Forgets every loop site and the VCOUNT-spin progress (after the machine state was replaced).
void idle_forget_sites();
size_t idle_site_count();

}  // namespace kelvarune
