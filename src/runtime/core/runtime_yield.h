#pragma once
// The session's hooks into guest execution, present-in-place at each VBlank, and the stops that
// runtime_should_yield (runtime/runtime_arm.h) answers: quit, halt, break PC and the hang
// watchdog.
#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// True from the present hook asks the session to quit.
extern std::function<bool()> g_frame_present_hook;
// Called about every 8 ms of host time during long guest frames.
extern std::function<void()> g_host_service_hook;
extern std::function<void()> g_frame_start_hook;   // at each new frame (line 227 to 0)
extern std::function<void()> g_vblank_input_hook;  // at each VBlank start
// Runs when the guest can no longer go on and the process ends (the session flushes its save).
extern std::function<void()> g_run_stop_hook;

void runtime_set_frame_present_hook(std::function<bool()> hook);
void runtime_set_host_service_hook(std::function<void()> hook);
void runtime_set_frame_start_hook(std::function<void()> hook);
void runtime_set_vblank_input_hook(std::function<void()> hook);
void runtime_set_run_stop_hook(std::function<void()> hook);
// From the VBlank start of PPU frame `frame` on, every yield test answers yes, so that guest code
// stops at the first instruction boundary past it whatever runs it; UINT64_MAX for no stop.
void runtime_set_stop_frame(uint64_t frame);

// Ends the process from anywhere in guest execution, after the stop hook, with `code` and without
// unwinding the guest: for states that no guest code may continue from.
[[noreturn]] void runtime_stop_run(int code);

namespace kelvarune {

// A break PC or instruction fingerprints keep the attention word set (runtime/runtime_arm.h).
inline bool attention_held() { return g_runtime_break_pc != 0 || g_runtime_insn_trace != 0; }

// Set the break PC (0 for none) or switch fingerprints, with the attention word that inline
// yield tests read.
inline void runtime_set_break_pc(uint32_t pc) {
    g_runtime_break_pc = pc;
    if (pc) g_runtime_tick.attention = 1;
}

inline void runtime_set_insn_trace(bool on) {
    g_runtime_insn_trace = on ? 1 : 0;
    if (on) g_runtime_tick.attention = 1;
}

}  // namespace kelvarune

// KELVARUNE_HANG_WATCHDOG as read at start-up: the yield test then also feeds the watchdog.
extern const bool g_runtime_hang_watchdog_on;

// While held, every yield test answers no: a guest routine that the host calls for its own
// purposes (a developer probe drawing into scratch memory) then runs to its return and cannot
// present a frame, stop at a halt or unwind out of the host's call half done.
void runtime_hold_yield(bool held);

// Used-stack measure of present-in-place: bytes between the marked base and the caller, or 0.
size_t runtime_present_stack_used();

extern "C" {

// Non-zero runs the guest address in the interpreter instead of translated code.
using RuntimeForceInterpHook = int (*)(uint32_t pc, int thumb);
extern RuntimeForceInterpHook g_runtime_force_interp_hook;

// From inside the present hook: end this frame with the guest unwound to the frame loop.
void runtime_request_present_unwind();
// Records the caller's stack position; present-in-place measures the stack from here.
void runtime_mark_present_stack_base();

}  // extern "C"
