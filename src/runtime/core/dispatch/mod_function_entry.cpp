#include "runtime/core/dispatch/mod_function_entry.h"

// This build carries no mod system, so no function hook is ever active.
bool kelvarune::mod_function_hooks_active() { return false; }

extern "C" int gba_mod_function_entry(uint32_t, int, ArmCpuState*) { return 0; }
