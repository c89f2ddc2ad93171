#pragma once
// What guest programs of ours leave in KV_RESULTS by the console's rules, each value with its
// reason; every path must end with them. Cycles are those of the replacement BIOS's code (SWI 2
// is its Halt at 0x0BFC: MOV, MOV, the HALTCNT store at 0x0C04, BX LR) and of cartridge code at
// WAITCNT 0 (ARM fetches 7 non-sequential, 5 sequential; Thumb 4 and 2).
#include <cstdint>

namespace kvtest {

struct ExpectedResult {
    const char* program;
    uint32_t index;  // into KV_RESULTS
    uint32_t value;
    const char* why;
};

inline constexpr ExpectedResult kExpectedResults[] = {
    {"halt_irq_return", 0, 0x0C0C,
     "ARM caller: the CPU halts at the BIOS's HALTCNT store, so IRQ entry stacks the BX LR after it (0x0C08) + 4"},
    {"halt_irq_return", 1, 0x0C0C, "Thumb caller: the same halt in the same BIOS code"},
    {"halt_wake", 0, 37504, "halts two frames (561,792 cycles) apart, mod 65,536, each woken at the match itself"},
    {"halt_wake", 1, 37504, "the same for the largest distance: the wake has no jitter"},
    {"halt_wake", 2, 22, "the control polls every 7 cycles (LDRH 3, TST 1, B 3), its latest 6 after the match: 28 - 6"},
    {"halt_wake", 3, 28,
     "wake to caller: BIOS tail BX 3, POP 4, MOV 1, MSR 1, LDM 3, MSR 1, POP 5, MOVS PC to ARM ROM 3+7+5 = 33, "
     "no wake cycles with IME off (the 7 are an interrupt's); less the control's 5 from a poll on the match "
     "(LDRH 3, TST 1, BEQ 1)"},
    {"halt_wake", 4, 100, "the halt wakes at the VCount match of line 100, and its tail is far shorter than a line"},
    {"halt_wake", 5, 100, "the control reads VCOUNT in the line of the match it saw"},
    {"halt_wake", 6, 0, "no reading of VCOUNT after a halt or a control came from another line"},
    {"halt_pending", 0, 86,
     "IME off, VBlank pending: LDRH 10 + ARM SWI 8 + BIOS to the HALTCNT store 35 + tail to ARM code 33; no sleep"},
    {"halt_pending", 1, 86, "IME on under CPSR.I: IE & IF alone ends the halt, in the same cycles, and none is taken"},
    {"halt_pending", 2, 74, "Thumb caller, IME off: LDRH 7 + SWI 5 + the same 35 + tail to Thumb 27 (MOVS PC 3+4+2)"},
    {"halt_pending", 3, 86, "in the VBlank's handler, its IF bit still set: the same ARM call in the same cycles"},
    {"halt_pending", 4, 160, "the first halt woke at the VBlank, line 160, and the calls take far less than a line"},
    {"halt_pending", 5, 0x0001, "nothing took the VBlank request: IF keeps it"},
    {"halt_store", 0, 4, "ARM: IRQ entry stacks the next instruction + 4, the halt having held the CPU at the store"},
    {"halt_store", 1, 4, "Thumb: the same, LR_irq being the next instruction + 4 in either state"},
    {"halt_store", 2, 1, "ARM: the VBlank's handler ran between the store and the next instruction"},
    {"halt_store", 3, 1, "Thumb: the same"},
    {"halt_store", 4, 0, "a halfword write to 0x04000300 is a plain store to POSTFLG and HALTCNT: no halt, no VBlank"},
    {"run_stores", 1, 20700, "the loop's sum, whichever way each pass went: counted at once or one by one from its I/O store"},
};

}  // namespace kvtest
