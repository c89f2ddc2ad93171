/*
 * Keeps the installed check and the count pointer as a pair, so a non-zero count implies there is
 * a check to call; without one the pointer rests on a constant zero and is never null.
 */
#include "runtime/core/dispatch/mod_function_entry.h"

namespace {

const int32_t kNoHooks = 0;
kelvarune::RuntimeModEntryCheck g_check = nullptr;

}  // namespace

// Translated function entries test the count themselves, one load, before they call.
const volatile int32_t* g_runtime_mod_hooks_active = &kNoHooks;

void kelvarune::runtime_set_mod_entry_check(RuntimeModEntryCheck check, const int32_t* active) {
    g_check = check && active ? check : nullptr;
    g_runtime_mod_hooks_active = g_check ? active : &kNoHooks;
}

bool kelvarune::mod_function_hooks_active() { return g_check != nullptr; }

extern "C" int gba_mod_function_entry(uint32_t pc, int thumb, ArmCpuState* cpu) {
    return *g_runtime_mod_hooks_active != 0 ? g_check(pc, thumb, cpu) : 0;
}
