#pragma once
#include <cstdint>

#include "armv4t/alu_rules.h"
#include "armv4t/arm_ir.h"
#include "armv4t/bus.h"

namespace armv4t {

// Program status word, decoded. Packing drops every bit that is not one of these fields.
struct CPSR {
    bool n = false;
    bool z = false;
    bool c = false;
    bool v = false;
    bool i = false;
    bool f = false;
    bool t = false;
    uint8_t mode = 0;  // 5 bits

    constexpr uint32_t pack() const {
        return rules::flag_bits(n, z, c, v) | (i ? 1u << 7 : 0u) | (f ? 1u << 6 : 0u) | (t ? 1u << 5 : 0u) |
               (mode & 0x1Fu);
    }
    static constexpr CPSR unpack(uint32_t word) {
        CPSR p;
        p.n = (word & rules::kFlagN) != 0;
        p.z = (word & rules::kFlagZ) != 0;
        p.c = (word & rules::kFlagC) != 0;
        p.v = (word & rules::kFlagV) != 0;
        p.i = (word >> 7) & 1u;
        p.f = (word >> 6) & 1u;
        p.t = (word >> 5) & 1u;
        p.mode = static_cast<uint8_t>(word & 0x1Fu);
        return p;
    }
};

// The interpreter's register file: the registers of the guest CPU record in the same order,
// with a decoded CPSR. Banked arrays are indexed by the bank index of a mode.
struct CPUState {
    uint32_t r[16] = {};  // R15 holds the address of the instruction being executed
    CPSR cpsr;
    uint32_t r13_bank[6] = {};
    uint32_t r14_bank[6] = {};
    uint32_t spsr[6] = {};         // architectural word form
    uint32_t user_r8_r12[5] = {};  // R8-R12 of the non-FIQ modes while FIQ is current
    uint32_t fiq_r8_r12[5] = {};   // R8-R12 of FIQ while another mode is current
    bool thumb = false;            // always equal to cpsr.t
};

inline constexpr uint8_t kModeUser = 0x10;
inline constexpr uint8_t kModeFiq = 0x11;
inline constexpr uint8_t kModeIrq = 0x12;
inline constexpr uint8_t kModeSupervisor = 0x13;
inline constexpr uint8_t kModeAbort = 0x17;
inline constexpr uint8_t kModeUndefined = 0x1B;
inline constexpr uint8_t kModeSystem = 0x1F;

// FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5, every other mode 0.
int bank_index(uint8_t mode);
bool is_user_or_system(uint8_t mode);

// Executes one decoded instruction. Fetch, decode, interrupt polling and exception entry for
// SWI and undefined instructions are the caller's; the result code says which is due.
class Interpreter {
public:
    enum Result : int {
        kExecuted = 0,         // or the condition failed; R15 advanced by the instruction size
        kPcWritten = 1,        // R15 holds the target
        kExceptionReturn = 2,  // CPSR restored from SPSR, R15 written
        kSwi = 3,              // nothing changed; the caller enters the SWI
        kUndefined = 4,        // nothing changed
        kUnsupported = 5,      // nothing changed
    };

    // With `cycles` null no timing is computed and the bus's timing operations are not called.
    static int step(CPUState& s, Bus& bus, const Instr& ins, uint32_t* cycles);

    static bool cond_passes(Cond cond, const CPSR& cpsr);
    // R15 reads as the instruction address + 8 (ARM) or + 4 (Thumb).
    static uint32_t read_reg(const CPUState& s, uint8_t r, const Instr& ins);
    // return_addr is the address of the instruction to resume; R14 receives it + 4.
    static void enter_irq(CPUState& s, uint32_t return_addr);
    // return_addr is the address after the SWI; R14 receives it unchanged.
    static void enter_swi(CPUState& s, uint32_t return_addr);
    // return_addr is the address after the undefined instruction; R14 receives it unchanged.
    static void enter_undefined(CPUState& s, uint32_t return_addr);
};

// The value that a block store writes for R15.
uint32_t stm_pc_store_value(const CPUState& s, const Instr& ins);

}  // namespace armv4t
