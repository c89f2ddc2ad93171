#pragma once
// Mod function hooks: a mod may take over a guest function at its entry. Asked before every
// instruction that the interpreter runs for the dispatcher.
#include <cstdint>

#include "runtime/runtime_arm.h"

extern "C" {

// 1 when an enabled hook for (pc & ~1, thumb) took the function over, leaving *cpu where the
// guest goes on; 0 when none did, with *cpu as it was.
int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu);

}  // extern "C"
