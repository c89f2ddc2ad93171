// Multiplies with their early-termination cycles and the status-register transfers with every
// field mask in every mode, emitted as C against the interpreter.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"

namespace {

using namespace kvtest;
namespace w = kvtest::words;

// Compares emitted C with the interpreter for multiplies, for MRS and MSR, and for ARM
// instructions that may set the Thumb bit. Three builders make the case lists, and the tests pass
// them through CodegenRunner::run to agree. fill_banks overwrites R0 to R15 along with the banked
// registers, so its callers must set their operand and R15 again afterwards.
constexpr uint32_t kRom = 0x08000100;
constexpr uint32_t kIwram = 0x03000100;

// Multiplier values at each boundary of the significant-byte count, signed and unsigned.
constexpr uint32_t kMultipliers[] = {0u,         0xFFu,       0x100u,      0xFFFFu,     0x10000u,    0xFFFFFFu,
                                     0x1000000u, 0xFFFFFF80u, 0xFFFFFF00u, 0xFFFF8000u, 0xFF800000u, 0xFF000000u,
                                     0x80000000u, 0xFFFFFFFFu, 0x00FF0000u};

std::vector<CodegenCase> multiply_cases() {
    std::vector<CodegenCase> cases;
    struct Form {
        const char* name;
        uint32_t word;
    };
    for (bool s : {false, true}) {
        const Form forms[] = {{"mul", w::mul(false, s, 4, 0, 2, 3)},          {"mla", w::mul(true, s, 4, 5, 2, 3)},
                              {"umull", w::mull(false, false, s, 1, 0, 2, 3)}, {"umlal", w::mull(false, true, s, 1, 0, 2, 3)},
                              {"smull", w::mull(true, false, s, 1, 0, 2, 3)},  {"smlal", w::mull(true, true, s, 1, 0, 2, 3)}};
        for (const Form& f : forms) {
            // Early termination on an ARM7TDMI drops leading zero bytes, and for all but the
            // unsigned long forms leading 0xFF bytes as well: 0xFFFFFF80 takes one step in mul and
            // smull but four in umull.
            for (uint32_t m : kMultipliers) {
                CodegenCase c = arm_case(f.name, cases.size() % 2 ? kRom : kIwram, f.word, kUser | kFlagC | kFlagV);
                c.waitcnt = kGameWaits;
                // R1 above R0 is the 64-bit accumulator 0x7FFFFFFFFFFFFFFF; an smlal of -1 by -1
                // adds 1 and tips it into the sign bit.
                c.start.R[0] = 0xFFFFFFFFu;
                c.start.R[1] = 0x7FFFFFFFu;
                c.start.R[2] = m;
                // With 15 multipliers the count is a multiple of 3 when a form starts, so a given
                // multiplier meets the same factor in all six forms: 0 and 0xFFFF get 3, 0xFF gets
                // 0xFFFFFFFF.
                c.start.R[3] = cases.size() % 3 ? 0xFFFFFFFFu : 0x00000003u;
                c.start.R[5] = 0x80000000u;
                cases.push_back(c);
            }
        }
    }
    for (uint32_t m : kMultipliers) {
        CodegenCase c = thumb_case("thumb mul", 0x08000200, 0x4350 /* mul r0, r2 */);
        c.waitcnt = kGameWaits;
        // Thumb MUL takes its old destination as the multiplier, so the tested value goes into R0
        // for the cycle count to depend on it.
        c.start.R[0] = m;
        c.start.R[2] = 0x12345u;
        cases.push_back(c);
    }
    return cases;
}

// User, FIQ, IRQ, Supervisor, Abort, Undefined and System. User and System have no SPSR, yet the
// SPSR forms run in them too.
constexpr uint32_t kModes[] = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1B, 0x1F};

// Distinct values in every bank slot, so that a swap that goes wrong shows.
void fill_banks(ArmCpuState& cpu) {
    for (uint32_t i = 0; i < 16; ++i) cpu.R[i] = 0x1000u * (i + 1);
    for (uint32_t i = 0; i < 6; ++i) {
        cpu.r13_bank[i] = 0x03007000u + 0x10u * i;
        cpu.r14_bank[i] = 0x08000001u + 0x100u * i;
        cpu.spsr[i] = 0x30000010u | i;
    }
    for (uint32_t i = 0; i < 5; ++i) {
        cpu.user_r8_r12[i] = 0xA0000000u + i;
        cpu.fiq_r8_r12[i] = 0xB0000000u + i;
    }
}

std::vector<CodegenCase> psr_cases() {
    std::vector<CodegenCase> cases;
    auto add = [&](const char* label, uint32_t word, uint32_t mode, uint32_t rm) {
        CodegenCase c = arm_case(label, kIwram, word, mode | 0x80u | kFlagC);
        fill_banks(c.start);
        c.start.R[0] = rm;
        c.start.R[15] = kIwram;
        cases.push_back(c);
    };
    for (uint32_t mode : kModes) {
        for (bool spsr : {false, true}) {
            add("mrs", w::mrs(spsr, 4), mode, 0);
            // Bits 0 to 3 of the mask select control, extension, status and flags; 0 selects none.
            // In User mode a write to the CPSR can reach only the flags.
            for (uint32_t fields = 0; fields < 16; ++fields) {
                // 0x0FFFFF13 sets every bit the CPSR does not hold: an SPSR keeps them, the CPSR not.
                for (uint32_t value : {0xA00000D1u, 0x5000001Fu, 0x000000D2u, 0x0FFFFF13u})
                    add("msr reg", w::msr_reg(spsr, fields, 0), mode, value);
                // The rotate field counts in steps of two: 0xF0 with 4 is rotated right by 8 into
                // 0xF0000000, 0xFF with 8 becomes 0x00FF0000, and 0xD3 stays in the control byte.
                add("msr imm flags", w::msr_imm(spsr, fields, 0xF0, 4), mode, 0);
                add("msr imm status", w::msr_imm(spsr, fields, 0xFF, 8), mode, 0);
                add("msr imm mode", w::msr_imm(spsr, fields, 0xD3, 0), mode, 0);
            }
        }
    }
    return cases;
}

// An ARM instruction that sets T without branching is followed by Thumb code: the ARM word after
// it must not run. The second word (mov r1, #1) shows whether it did.
std::vector<CodegenCase> thumb_switch_cases() {
    // T reaches the CPSR only where the control byte is written from a privileged mode, or where
    // tstp has an SPSR to restore. The rows that keep ARM hold T in R0 or the SPSR and must still
    // not switch.
    const struct {
        const char* label;
        uint32_t word, cpsr, spsr, r0;
    } rows[] = {
        {"msr cpsr_c, r0 to System, Thumb", w::msr_reg(false, 1, 0), kSystem, 0, kSystem | kThumbBit},
        {"msr cpsr_fc, r0 to IRQ, Thumb", w::msr_reg(false, 9, 0), kSvc, 0, 0x60000000u | kIrq | kThumbBit},
        {"msr cpsr_f, r0 keeps ARM", w::msr_reg(false, 8, 0), kSvc, 0, 0x60000000u | kThumbBit},
        {"msr cpsr_c, r0 in User mode keeps ARM", w::msr_reg(false, 1, 0), kUser, 0, kUser | kThumbBit},
        {"msr cpsr_c, r0 to ARM", w::msr_reg(false, 1, 0), kSystem, 0, kSvc},
        {"msr spsr_c, r0 keeps ARM", w::msr_reg(true, 1, 0), kSvc, 0, kSystem | kThumbBit},
        {"tstp r0, r0 restores a Thumb SPSR", w::dp_shift_imm(8, true, 15, 0, 0, 0, 0), kIrq, kSystem | kThumbBit, 0},
        {"tstp r0, r0 in System mode keeps ARM", w::dp_shift_imm(8, true, 15, 0, 0, 0, 0), kSystem,
         kSystem | kThumbBit, 0},
    };
    std::vector<CodegenCase> cases;
    for (const auto& row : rows) {
        for (const uint32_t at : {kIwram, kRom}) {
            CodegenCase c = arm_case(row.label, at, row.word, row.cpsr);
            c.code.push_back(arm_at(at + 4, w::dp_imm(13, false, 1, 0, 1, 0)));
            c.waitcnt = kGameWaits;
            fill_banks(c.start);
            for (uint32_t& bank : c.start.spsr) bank = row.spsr;
            c.start.R[0] = row.r0;
            // Starting from 0, a 1 in R1 afterwards means that the marker instruction ran.
            c.start.R[1] = 0;
            c.start.R[15] = at;
            cases.push_back(c);
        }
    }
    return cases;
}

class MulPsrDifferential : public CompilerParam {};

TEST_P(MulPsrDifferential, MultipliesMatchTheInterpreterWithTheirCycles) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(multiply_cases())));
}

TEST_P(MulPsrDifferential, StatusTransfersMatchInEveryModeAndFieldMask) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(psr_cases())));
}

TEST_P(MulPsrDifferential, AnArmInstructionThatSetsTheThumbBitLeavesTheArmCodeAfterIt) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(thumb_switch_cases())));
}

KV_INSTANTIATE_COMPILERS(MulPsrDifferential);

}  // namespace
