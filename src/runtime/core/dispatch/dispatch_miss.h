#pragma once
// Dispatch misses: guest addresses that reached the dispatcher with no translation anywhere.
// Each is recorded for the end-of-run reports and handed to the interpreter bridge.
#include <cstdint>

#include "runtime/core/runtime_machine.h"

extern "C" {

// The target keeps its bit 0; the answer is the bridge's (or a healed function's), which the
// dispatcher ignores.
int runtime_dispatch_miss(uint32_t target);

}  // extern "C"
