// Data processing emitted as C against the interpreter: every operation with every shifter
// form and amount, carry in, with and without S; writes to R15 and exception returns; every
// condition; the Thumb ALU forms.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"

namespace {

using namespace kvtest;
namespace w = kvtest::words;

constexpr uint32_t kRom = 0x08000100;
constexpr uint32_t kIwram = 0x03000100;
constexpr uint32_t kShiftAmounts[] = {0, 1, 31, 32, 33};

struct Operands {
    uint32_t rn, rm;
};
constexpr Operands kOperands[] = {{0x7FFFFFFFu, 0x80000001u}, {0x80000000u, 0xFFFFFFFFu}, {5u, 5u}, {0u, 0x40000000u}};

bool is_test_op(uint32_t op) { return op >= 8 && op <= 11; }

void set_operands(CodegenCase& c, size_t index, uint32_t carry, uint32_t shift_amount) {
    const Operands& o = kOperands[index % 4];
    c.start.R[1] = o.rn;
    c.start.R[2] = o.rm;
    c.start.R[3] = 0xAB00u | shift_amount;  // only the low byte counts
    c.start.R[0] = 0xDEADBEEFu;
    c.start.cpsr |= (carry ? kFlagC : 0u) | ((index & 1) ? kFlagV : 0u);
}

std::vector<CodegenCase> arm_alu_cases() {
    std::vector<CodegenCase> cases;
    for (uint32_t op = 0; op < 16; ++op) {
        for (bool s : {false, true}) {
            if (is_test_op(op) && !s) continue;  // those encodings are the status-register transfers
            for (uint32_t carry : {0u, 1u}) {
                auto add = [&](const std::string& form, uint32_t word, uint32_t amount) {
                    const uint32_t address = cases.size() % 5 == 0 ? kIwram : kRom;
                    CodegenCase c = arm_case(form, address, word);
                    c.waitcnt = kGameWaits;
                    set_operands(c, cases.size(), carry, amount);
                    cases.push_back(c);
                };
                for (uint32_t type = 0; type < 4; ++type) {
                    for (uint32_t amount : {0u, 1u, 31u}) add("shift-imm", w::dp_shift_imm(op, s, 0, 1, 2, type, amount), 0);
                    for (uint32_t amount : kShiftAmounts) add("shift-reg", w::dp_shift_reg(op, s, 0, 1, 2, type, 3), amount);
                }
                for (uint32_t rot : {0u, 1u, 4u}) add("imm", w::dp_imm(op, s, 0, 1, 0x81, rot), 0);
            }
        }
    }
    return cases;
}

// Reads of R15 as an operand, writes of R15 and the exception returns, in the modes that decide them.
std::vector<CodegenCase> pc_cases() {
    std::vector<CodegenCase> cases;
    auto add = [&](const std::string& label, uint32_t word, uint32_t cpsr, uint32_t spsr = 0) {
        CodegenCase c = arm_case(label, kRom, word, cpsr);
        c.waitcnt = kGameWaits;
        c.start.R[0] = 0x10;
        c.start.R[2] = 0x08000401u;
        c.start.R[3] = 4;
        c.start.R[14] = 0x03000203u;
        for (uint32_t& bank : c.start.spsr) bank = spsr;
        c.start.r14_bank[0] = 0x11111111u;
        c.start.r13_bank[0] = 0x22222222u;
        cases.push_back(c);
    };
    for (uint32_t mode : {kUser, kIrq, kSvc, kSystem}) {
        for (uint32_t spsr : {kUser | kThumbBit, kSystem | kFlagC}) {
            add("movs pc, lr", w::dp_shift_imm(13, true, 15, 0, 14, 0, 0), mode, spsr);
            add("subs pc, lr, #4", w::dp_imm(2, true, 15, 14, 4, 0), mode, spsr);
            // The Rd = 15 compares: outside User and System the SPSR replaces the CPSR.
            const struct {
                const char* label;
                uint32_t op;
            } compares[] = {{"tstp r0, r2", 8}, {"teqp r0, r2", 9}, {"cmpp r0, r2", 10}, {"cmnp r0, r2", 11}};
            for (const auto& p : compares) add(p.label, w::dp_shift_imm(p.op, true, 15, 0, 2, 0, 0), mode, spsr);
        }
    }
    add("mov pc, r2", w::dp_shift_imm(13, false, 15, 0, 2, 0, 0), kUser);
    add("mov pc, lr", w::dp_shift_imm(13, false, 15, 0, 14, 0, 0), kUser);
    add("add pc, pc, r0", w::dp_shift_imm(4, false, 15, 15, 0, 0, 0), kUser);
    add("add r1, pc, r0 lsl r3", w::dp_shift_reg(4, false, 1, 15, 0, 0, 3), kUser);
    add("add r1, r0, pc lsl r3", w::dp_shift_reg(4, false, 1, 0, 15, 0, 3), kUser);
    add("mov r1, pc", w::dp_shift_imm(13, false, 1, 0, 15, 0, 0), kUser);
    add("orr pc, r2, #0x100 (vram)", w::dp_imm(12, false, 15, 2, 0x06, 8), kUser);
    return cases;
}

// Every condition against every flag combination.
std::vector<CodegenCase> condition_cases() {
    std::vector<CodegenCase> cases;
    for (uint32_t cond = 0; cond < 16; ++cond) {
        for (uint32_t flags = 0; flags < 16; ++flags) {
            CodegenCase c = arm_case("cond", kRom, w::dp_imm(4, true, 0, 1, 1, 0, cond << 28), kUser | flags << 28);
            c.waitcnt = kGameWaits;
            c.start.R[1] = 0xFFFFFFFFu;
            cases.push_back(c);
        }
    }
    return cases;
}

constexpr uint32_t kThumbRom = 0x08000200;

std::vector<CodegenCase> thumb_alu_cases() {
    std::vector<uint16_t> halves;
    for (uint16_t op = 0; op < 3; ++op) {
        for (uint16_t amount : {0, 1, 31}) halves.push_back(static_cast<uint16_t>(op << 11 | amount << 6 | 2 << 3 | 0));
    }
    for (uint16_t form = 0; form < 4; ++form) halves.push_back(static_cast<uint16_t>(0x1800 | form << 9 | 3 << 6 | 2 << 3 | 0));
    for (uint16_t op = 0; op < 4; ++op) halves.push_back(static_cast<uint16_t>(0x2000 | op << 11 | 1 << 8 | 0x80));
    for (uint16_t op = 0; op < 16; ++op) {
        if (op != 13) halves.push_back(static_cast<uint16_t>(0x4000 | op << 6 | 3 << 3 | 1));
    }
    const uint16_t high[] = {0x4488 /* add r8, r1 */, 0x4441 /* add r1, r8 */, 0x4541 /* cmp r1, r8 */,
                             0x4688 /* mov r8, r1 */, 0x4641 /* mov r1, r8 */, 0x4478 /* add r0, pc */,
                             0x4687 /* mov pc, r0 */, 0x4487 /* add pc, r0 */, 0x45F8 /* cmp r8, pc */,
                             0xA002 /* add r0, pc, #8 */, 0xA902 /* add r1, sp, #8 */, 0xB004 /* add sp, #16 */,
                             0xB084 /* sub sp, #16 */};
    halves.insert(halves.end(), std::begin(high), std::end(high));
    std::vector<CodegenCase> cases;
    // A compare with the PC in a privileged mode only sets the flags.
    for (uint32_t mode : {kIrq, kSvc}) {
        CodegenCase c = thumb_case("thumb cmp pc, r8 privileged", kThumbRom, 0x45C7, mode);
        c.start.R[8] = 0x08000204u;
        for (uint32_t& spsr : c.start.spsr) spsr = kSystem;
        cases.push_back(c);
    }
    for (uint16_t half : halves) {
        for (uint32_t amount : kShiftAmounts) {
            for (uint32_t carry : {0u, 1u}) {
                CodegenCase c = thumb_case("thumb alu", kThumbRom, half);
                c.waitcnt = kGameWaits;
                set_operands(c, cases.size(), carry, 0);
                c.start.R[3] = 0x1200u | amount;
                c.start.R[0] = 0x08000301u;
                c.start.R[8] = 0x90000000u;
                c.start.R[13] = 0x03007F00u;
                cases.push_back(c);
            }
        }
    }
    return cases;
}

class AluDifferential : public CompilerParam {};

TEST_P(AluDifferential, EveryOperationShiftAndAmountMatchesTheInterpreter) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(arm_alu_cases())));
}

TEST_P(AluDifferential, ProgramCounterOperandsWritesAndExceptionReturnsMatch) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(pc_cases())));
}

TEST_P(AluDifferential, EveryConditionMatches) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(condition_cases())));
}

TEST_P(AluDifferential, ThumbAluFormsMatch) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(thumb_alu_cases())));
}

KV_INSTANTIATE_COMPILERS(AluDifferential);

// The gcc back end builds overlays as C++, where the flag setters and the yield test are in line
// rather than slots.
TEST(AluDifferentialGccOverlay, EveryOperationAndConditionMatchesTheInterpreter) {
    CodegenRunner runner(CCompiler::Gxx, HeaderForm::Overlay);
    EXPECT_TRUE(agree(runner.run(arm_alu_cases())));
    EXPECT_TRUE(agree(runner.run(pc_cases())));
    EXPECT_TRUE(agree(runner.run(condition_cases())));
    EXPECT_TRUE(agree(runner.run(thumb_alu_cases())));
}

}  // namespace
