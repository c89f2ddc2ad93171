#pragma once
// Mod function hooks: a mod may take over a guest function at its entry. The hook table is the
// mod system's, above the core; the session installs its check here. It is asked before every
// instruction that the interpreter runs for the dispatcher, and at the entry of translated
// functions; gba_mod_function_entry is declared with the generated-code interface.
#include "runtime/runtime_arm.h"

namespace kelvarune {

using RuntimeModEntryCheck = int (*)(uint32_t pc, int thumb, ArmCpuState* cpu);

// `active` counts the enabled hooks: while it reads 0 no check is made. Null uninstalls.
void runtime_set_mod_entry_check(RuntimeModEntryCheck check, const int32_t* active);

// Whether a check is installed. The session installs it before guest code runs, so a run of
// interpreted steps asks once.
bool mod_function_hooks_active();

}  // namespace kelvarune
