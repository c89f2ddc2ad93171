// Branches, calls, returns and exchanges emitted as C against the interpreter, through the
// recording dispatcher and the real call-return stack.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"
#include "runtime/core/dispatch/call_return_stack.h"

using kelvarune::g_machine;

namespace {

using namespace kvtest;
namespace w = kvtest::words;

constexpr uint32_t kRom = 0x08000100;
constexpr uint32_t kTargets[] = {0x08000400, 0x080000C0, 0x02000100, 0x03000100, 0x06000100, 0x00000100, 0x0E000000};

CodegenCase sequence(const std::string& label, std::vector<armv4t::Instr> code, uint32_t cpsr) {
    CodegenCase c;
    c.label = label;
    c.code = std::move(code);
    c.start.cpsr = cpsr | (c.code.front().thumb ? kThumbBit : 0u);
    c.start.R[15] = c.code.front().addr;
    c.waitcnt = kGameWaits;
    return c;
}

std::vector<CodegenCase> arm_branch_cases() {
    std::vector<CodegenCase> cases;
    for (uint32_t target : kTargets) {
        // A branch reaches 32 MiB: each one sits just above its target.
        const uint32_t at = target + 0x300;
        for (bool link : {false, true}) {
            for (uint32_t cond : {14u, 0u, 1u}) {
                cases.push_back(sequence("b/bl", {arm_at(at, w::branch(link, at, target, cond << 28))}, kUser));
            }
        }
        for (uint32_t bit : {0u, 1u}) {
            for (uint32_t rm : {3u, 14u}) {
                for (bool may_return : {false, true}) {
                    CodegenCase c = sequence("bx", {arm_at(kRom, w::bx(rm))}, kUser);
                    c.start.R[rm] = target | bit;
                    c.bx_may_return = may_return;
                    cases.push_back(c);
                }
            }
        }
    }
    // A counted loop inside the range: the backward branch stays a goto.
    CodegenCase loop = sequence("loop", {arm_at(kRom, 0xE1A00000u), arm_at(kRom + 4, w::dp_imm(2, true, 0, 0, 1, 0)),
                                         arm_at(kRom + 8, w::branch(false, kRom + 8, kRom, 1u << 28))},
                                kUser);
    loop.start.R[0] = 5;
    cases.push_back(loop);
    // BL to the next instruction reads the PC and goes on in place.
    cases.push_back(sequence("bl next", {arm_at(kRom, w::branch(true, kRom, kRom + 4)), arm_at(kRom + 4, 0xE1A00000u)}, kUser));
    return cases;
}

uint16_t thumb_bl_hi(uint32_t from, uint32_t to) { return static_cast<uint16_t>(0xF000 | (((to - from - 4) >> 12) & 0x7FF)); }
uint16_t thumb_bl_lo(uint32_t from, uint32_t to) { return static_cast<uint16_t>(0xF800 | (((to - from - 4) >> 1) & 0x7FF)); }

std::vector<CodegenCase> thumb_branch_cases() {
    std::vector<CodegenCase> cases;
    const uint32_t at = 0x08000200;
    for (uint32_t target : {0x08000400u, 0x08000100u, 0x08300000u, 0x07F00000u}) {
        cases.push_back(sequence("thumb bl pair", {thumb_at(at, thumb_bl_hi(at, target)), thumb_at(at + 2, thumb_bl_lo(at, target))}, kUser));
    }
    // The suffix alone takes its target from R14, wherever the prefix pointed it.
    for (uint32_t target : kTargets) {
        CodegenCase lo = sequence("thumb bl suffix alone", {thumb_at(at + 2, 0xF810)}, kUser);
        lo.start.R[14] = target - 0x20;
        cases.push_back(lo);
    }
    for (uint32_t flags : {0u, 0x4u, 0x8u}) {
        cases.push_back(sequence("thumb b", {thumb_at(at, 0xE0F0)}, kUser | flags << 28));
        CodegenCase loop = sequence("thumb counted loop", {thumb_at(at, 0x3801), thumb_at(at + 2, 0xD1FD)}, kUser | flags << 28);
        loop.start.R[0] = 3;
        cases.push_back(loop);
        cases.push_back(sequence("thumb bne forward", {thumb_at(at, 0xD108)}, kUser | flags << 28));
    }
    for (uint32_t value : {0x08000401u, 0x08000400u, 0x03000102u}) {
        for (uint16_t half : {0x4718 /* bx r3 */, 0x4770 /* bx lr */, 0x4778 /* bx pc */}) {
            CodegenCase c = sequence("thumb bx", {thumb_at(at, half)}, kUser);
            c.start.R[3] = value;
            c.start.R[14] = value;
            cases.push_back(c);
        }
    }
    return cases;
}

class BranchDifferential : public CompilerParam {};

TEST_P(BranchDifferential, ArmBranchesCallsAndExchangesMatch) {
    CodegenRunner runner(GetParam());
    runner.also_check([](const CodegenOutcome&, const CodegenOutcome&) -> std::string {
        // A call that did not come back leaves no entry behind on the call-return stack.
        const uint32_t depth = g_machine.calls.depth;
        return depth == 0 ? "" : "  call-return stack left at depth " + std::to_string(depth) + "\n";
    });
    EXPECT_TRUE(agree(runner.run(arm_branch_cases())));
}

TEST_P(BranchDifferential, ThumbBranchesAndLongCallsMatch) {
    CodegenRunner runner(GetParam());
    EXPECT_TRUE(agree(runner.run(thumb_branch_cases())));
}

KV_INSTANTIATE_COMPILERS(BranchDifferential);

}  // namespace
