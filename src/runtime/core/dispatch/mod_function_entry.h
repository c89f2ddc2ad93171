#pragma once
// Mod function hooks: a mod may take over a guest function at its entry. Asked before every
// instruction that the interpreter runs for the dispatcher, and at the entry of translated
// functions; gba_mod_function_entry is declared with the generated-code interface.
#include "runtime/runtime_arm.h"

namespace kelvarune {

// Whether any mod may take over a function. Plugins are activated at start-up, never while
// guest code runs, so a run of interpreted steps asks once.
bool mod_function_hooks_active();

}  // namespace kelvarune
