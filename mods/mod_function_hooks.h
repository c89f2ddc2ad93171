#pragma once
// Guest function hooks: mod code built into the program asks to be called when the guest reaches
// a function entry, and either takes the call over or declines and has the CPU put back. Hooks
// start switched off; each activation switches them all off before plugins switch theirs on.
#include <cstdint>

#include "armv4t/arm_cpu_state.h"

extern "C" {

// Non-zero: the hook has left the CPU as the guest function would have, return included.
typedef int (*GbaModFunctionEntryFn)(uint32_t pc, int thumb, ArmCpuState* cpu);

// `name` is kept, not copied: it must live as long as the program.
int gba_mod_register_function_entry_plugin(const char* name, uint32_t address, int thumb,
                                           GbaModFunctionEntryFn callback);
int gba_mod_set_function_hook_enabled(const char* name, int enabled);
void gba_mod_disable_all_function_hooks();
int gba_mod_function_hook_enabled(const char* name);
uint64_t gba_mod_function_hook_hits();

}

namespace kelvarune::mods {

// The entry check the execution core makes before it interprets the instruction at `pc`; 1 when
// a hook handled the call. The core reaches it through the session, which installs it.
int function_entry(uint32_t pc, int thumb, ArmCpuState* cpu);

// The number of enabled hooks, for the core's one-load test before it asks function_entry.
const int32_t* function_hooks_active_count();

}  // namespace kelvarune::mods
