// The inline yield test of emitted code reads the attention word alone: a break PC or
// fingerprints switched on while the code runs set it too, so code of either form stops at the
// break and records the fingerprint of every instruction.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"
#include "runtime/core/runtime_yield.h"
#include "runtime/diagnostics/runtime_fingerprint.h"

namespace {

using namespace kvtest;
namespace w = kvtest::words;

constexpr uint32_t kRom = 0x08000100;
constexpr uint32_t kMov = 13, kAdd = 4;

// mov r0,#1; add r0,r0,#2; add r0,r0,#4
CodegenCase three_steps() {
    CodegenCase c = arm_case("steps", kRom, w::dp_imm(kMov, false, 0, 0, 1, 0));
    c.code.push_back(arm_at(kRom + 4, w::dp_imm(kAdd, false, 0, 0, 2, 0)));
    c.code.push_back(arm_at(kRom + 8, w::dp_imm(kAdd, false, 0, 0, 4, 0)));
    return c;
}

class Attention : public CompilerParam {
protected:
    // Built and prepared as a run that a quiet yield test has just left with attention clear.
    CodegenRunner::Fn prepared() {
        const std::string error = runner_.build({{"kv_steps", case_body(case_)}});
        EXPECT_EQ(error, "");
        if (!error.empty()) return nullptr;
        runner_.prepare(case_);
        g_runtime_tick.attention = 0;
        return runner_.function("kv_steps");
    }

    CodegenCase case_ = three_steps();
    CodegenRunner runner_{GetParam()};
};

TEST_P(Attention, ABreakPcSetMidRunStopsTheCodeBeforeItsInstruction) {
    const CodegenRunner::Fn fn = prepared();
    ASSERT_NE(fn, nullptr);
    kelvarune::runtime_set_break_pc(kRom + 8);
    fn();
    kelvarune::runtime_set_break_pc(0);
    EXPECT_EQ(g_cpu.R[15], kRom + 8);
    EXPECT_EQ(g_cpu.R[0], 3u);
}

TEST_P(Attention, FingerprintsSwitchedOnMidRunRecordEveryInstruction) {
    const CodegenRunner::Fn fn = prepared();
    ASSERT_NE(fn, nullptr);
    runtime_fp_reset();
    kelvarune::runtime_set_insn_trace(true);
    fn();
    kelvarune::runtime_set_insn_trace(false);
    EXPECT_EQ(runtime_fp_count(), 3u);
    EXPECT_EQ(g_cpu.R[0], 7u);
}

KV_INSTANTIATE_COMPILERS(Attention);

}  // namespace
