#pragma once
// The guest call-return stack: pending return addresses of translated guest calls, kept in
// step with the host call chain. The calls that translated code makes are in runtime_arm.h.
#include "runtime/runtime_arm.h"

#include <cstdint>

constexpr uint32_t kCallReturnStackSize = 1024;

extern "C" {

extern uint32_t g_call_return_stack[kCallReturnStackSize];  // index 0 is the oldest
extern uint32_t g_call_return_depth;
// Entries below the floor belong to the code that the running IRQ handler interrupted.
extern uint32_t g_call_return_floor;
// Entries below the watermark came from a savestate and have no host frame behind them.
extern uint32_t g_call_return_hostless;
extern uint64_t g_runtime_call_return_evictions;

uint32_t runtime_call_stack_depth();
uint32_t runtime_call_stack_floor();
const uint32_t* runtime_call_stack_data();
// After a savestate load: the first min(count, 1024) values become the stack, all host-less.
void runtime_call_stack_restore(const uint32_t* values, uint32_t count);

}  // extern "C"
