#pragma once
// The guest call-return stack: pending return addresses of translated guest calls, kept in
// step with the host call chain. The calls that translated code makes are in runtime_arm.h.
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

#include <cstdint>

extern "C" {

uint32_t runtime_call_stack_depth();
uint32_t runtime_call_stack_floor();
const uint32_t* runtime_call_stack_data();
// After a savestate load: the first min(count, 1024) values become the stack, all host-less.
void runtime_call_stack_restore(const uint32_t* values, uint32_t count);

}  // extern "C"
