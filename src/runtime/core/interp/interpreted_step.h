#pragma once
// One guest instruction in the interpreter, as the forced steps and the bridge both run it:
// fetched and decoded at R15, executed in place on g_cpu with its accesses through the bus
// bridge, as translated code makes them, then the SWI entered or the cycles ticked. Before each
// instruction both ask the yield test, so a halt, a quit, a due present or a break stops them
// where it stops translated code.
#include <cstdint>

#include "gba/bus/gba_bus.h"
#include "runtime/core/runtime_bus_bridge.h"

namespace kelvarune {

// What a run of interpreted instructions reads once: the strict-static switch, whether a mod
// may take over a function, whether ticks only count (runtime_ticks_only_count), and whether
// the yield test has no interpreted-address hook, watchdog or break PC to answer for, none of
// which an instruction changes.
struct StepMode {
    bool strict;
    bool mod_hooks;
    bool counting;
    bool plain_yield;
};

StepMode step_mode();

// runtime_should_yield for the instruction at R15, which the interpreted path is already
// running: the interpreted-address hook is not asked. Most instructions skip the test, whose
// answer is 0 and changes nothing outside the BIOS while nothing is due.
bool yield_requested(const gba::GbaBus& bus, StepMode m);

struct Stepped {
    bool thumb;
    bool call;    // bl, blx or the second half of a Thumb bl
    bool direct;  // a branch to an address in the instruction: b or a call
    bool plain;   // no SWI, exception entry or exception return
};

// The hard stop for an instruction the interpreter cannot run; `context` is the bridge's miss
// address, or 0 for a forced step.
using RefusedStop = void (*)(int result, uint32_t cur, uint32_t context);

// Runs the instruction at R15 of g_cpu; `who` names the ticker for the cycle probe.
Stepped interpret_step(gba::GbaBus& bus, StepMode m, const char* who, RefusedStop refused, uint32_t context);

}  // namespace kelvarune
