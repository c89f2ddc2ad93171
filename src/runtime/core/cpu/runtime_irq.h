#pragma once
// IRQ and SWI entry and their logs. runtime_irq and runtime_swi, which runtime_tick and
// translated code call, are declared in runtime/runtime_arm.h.
#include <cstdint>

#include "runtime/runtime_arm.h"
#include "runtime/core/runtime_machine.h"

// The exit code of a run stopped because a translated IRQ handler did not return within its
// dispatch limit: the CPU is left in the handler's mode, registers and stack, which the
// interrupted code cannot continue from.
constexpr int kExitIrqHandlerAbandoned = 3;

namespace kelvarune {

// A handler that has run through a whole frame (counted from the outermost entry), or that
// nests too deep, is let go, and so is every handler below it:
// from then on their code is ordinary code run from the slice loop, while what they interrupted
// waits only in guest state (its R15 in R14_irq or on the guest's stack). Nothing the guest sees
// changes; the host gets its frame loop back. The yield test unwinds the handler's code at that
// point, and the entries unwind the code they interrupted.
constexpr uint64_t kOverrunFrames = 2;

// Whether the running handlers are to be let go: kOverrunFrames VBlanks have passed since the
// outermost one was entered, or the session is quitting.
bool handler_overran();

// The slice loop, back in control once code let go has unwound: it goes on from there.
void finish_letting_go();

}  // namespace kelvarune

struct RuntimeIrqLogEntry {
    uint64_t cycles;
    uint32_t source;  // IE & IF at entry
    uint32_t ret;     // the interrupted instruction
    uint32_t cpsr;    // before entry
    uint32_t from_halt;
};

struct RuntimeSwiLogEntry {
    uint64_t cycles;
    uint32_t imm;  // as passed to runtime_swi
    uint32_t ret;  // the instruction after the SWI
    uint32_t r0;
    uint32_t r1;
    uint32_t r2;
    uint32_t lr;
    uint32_t flags;  // the BIOS interrupt flags word at 0x03007FF8
};

extern "C" {

// The IRQ log is always kept; the SWI log only with KELVARUNE_SWI_LOG in the environment.
void runtime_irq_log_record(uint32_t source, uint32_t ret, uint32_t cpsr);
uint32_t runtime_irq_log_count();
// Up to n of the newest rows, oldest first.
uint32_t runtime_irq_log_copy_recent(RuntimeIrqLogEntry* out, uint32_t n);
// CSV of every row, oldest first; answers the rows written (0 for none or on failure).
uint32_t runtime_irq_log_save_file(const char* path);
void runtime_swi_log_record(uint32_t imm, uint32_t ret, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t lr,
                            uint32_t flags);
uint32_t runtime_swi_log_save_file(const char* path);

}  // extern "C"
