// The cartridge prefetch buffer takes s - n off an access that it hides, which is negative;
// that is right only because each instruction's own count already holds the non-sequential
// fetch it replaces. With the slowest first access and the fastest second one (WAITCNT N=8,
// S=1) the emitted ticks must still agree with the interpreter and stay small.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"

namespace {

using namespace kvtest;
namespace w = kvtest::words;

constexpr uint16_t kSlowFirstFastNext = 0x4000 | 3 << 2 | 1 << 4;  // prefetch on, WS0 N=8, S=1
constexpr uint32_t kLargestSaneTick = 0x1000;

CodegenCase thumb_sequence(const std::string& label, uint32_t address, std::vector<uint16_t> halves) {
    CodegenCase c;
    c.label = label;
    for (uint16_t h : halves) {
        c.code.push_back(thumb_at(address, h));
        address += 2;
    }
    c.start.cpsr = kUser | kThumbBit;
    c.start.R[15] = c.code.front().addr;
    return c;
}

CodegenCase arm_sequence(const std::string& label, uint32_t address, std::vector<uint32_t> words_) {
    CodegenCase c;
    c.label = label;
    for (uint32_t word : words_) {
        c.code.push_back(arm_at(address, word));
        address += 4;
    }
    c.start.cpsr = kUser;
    c.start.R[15] = c.code.front().addr;
    return c;
}

std::vector<CodegenCase> cases_with(uint16_t waitcnt) {
    std::vector<CodegenCase> cases = {
        thumb_sequence("thumb loads and stores", 0x08000200,
                       {0x6808 /* ldr r0, [r1] */, 0x6048 /* str r0, [r1, #4] */, 0x8888 /* ldrh r0, [r1, #4] */,
                        0x7208 /* strb r0, [r1, #8] */, 0x5888 /* ldr r0, [r1, r2] */}),
        thumb_sequence("thumb push, pop and multiply", 0x08000300,
                       {0xB403 /* push {r0, r1} */, 0xBC0C /* pop {r2, r3} */, 0x4350 /* mul r0, r2 */,
                        0xC903 /* ldmia r1!, {r0, r1} */}),
        thumb_sequence("thumb literal", 0x08000400, {0x4801 /* ldr r0, [pc, #4] */, 0x4801}),
        arm_sequence("arm transfers and multiplies", 0x08000500,
                     {w::ldr_str(true, false, true, true, false, 0, 1, 0), w::ldr_str(false, true, true, true, false, 0, 1, 3),
                      w::block(false, true, false, false, true, 13, 0x000F), w::block(true, false, true, false, true, 13, 0x000F),
                      w::mull(false, true, false, 1, 0, 2, 3), w::half(true, 1, true, true, false, 0, 1, true, 2)}),
        arm_sequence("arm rom data", 0x08000600, {w::ldr_str(true, false, true, true, false, 0, 4, 0)}),
    };
    for (CodegenCase& c : cases) {
        c.waitcnt = waitcnt;
        c.start.R[1] = 0x03000010u;
        c.start.R[2] = 4;
        c.start.R[3] = 0xFFFFFFFFu;
        c.start.R[4] = 0x08000040u;
        c.start.R[13] = 0x03007F00u;
    }
    return cases;
}

class PrefetchCosts : public CompilerParam {};

TEST_P(PrefetchCosts, EmittedTicksAgreeAndNeverWrapBelowZero) {
    for (uint16_t waitcnt : {kSlowFirstFastNext, uint16_t{0x4000}, kGameWaits}) {
        CodegenRunner runner(GetParam());
        runner.also_check([](const CodegenOutcome&, const CodegenOutcome& emitted) -> std::string {
            if (emitted.largest_tick < kLargestSaneTick) return "";
            return "  a tick of " + std::to_string(emitted.largest_tick) + " cycles: the count went below zero\n";
        });
        EXPECT_TRUE(agree(runner.run(cases_with(waitcnt)))) << "waitcnt " << waitcnt;
    }
}

KV_INSTANTIATE_COMPILERS(PrefetchCosts);

}  // namespace
