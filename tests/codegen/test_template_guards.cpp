// A native-RAM template, compiled into the program, run from a copy in work RAM whose own store
// rewrites one of its later instructions: the computing instructions after the store are counted
// together only while every one of them is still in memory, so the rewritten one stops the
// template there and is dispatched afresh, whether the template reads its copy straight or, where
// the copy wraps at the end of IWRAM, asks the runtime. A rewritten immediate that copies may
// differ in is read live.
#include <gtest/gtest.h>

#include "arm_words.h"
#include "codegen_cases.h"
#include "runtime/recompiler/emit_function.h"

namespace {

using namespace kvtest;
using kelvarune::CpuMode;
using kelvarune::Function;
namespace w = kvtest::words;

constexpr uint32_t kAdd = 4, kOrr = 12;
constexpr uint32_t kStore = w::ldr_str(false, false, true, true, false, 1, 2, 0);  // str r1,[r2]
constexpr uint32_t kDouble = w::dp_shift_imm(kAdd, false, 0, 0, 0, 0, 0);         // add r0,r0,r0
constexpr uint32_t kOrrR3 = w::dp_shift_imm(kOrr, false, 0, 0, 3, 0, 0);          // orr r0,r0,r3
constexpr uint32_t kAdd16 = w::dp_imm(kAdd, false, 0, 0, 0x10, 0);                // add r0,r0,#0x10
constexpr uint32_t kAdd32 = w::dp_imm(kAdd, false, 0, 0, 0x20, 0);
constexpr uint32_t kCountDown = w::dp_imm(2, true, 4, 4, 1, 0);                   // subs r4,r4,#1
constexpr uint32_t kLoopBack = w::branch(false, 12, 4, 1u << 28);                 // bne to offset 4
constexpr uint32_t kMove = w::dp_shift_imm(13, false, 0, 0, 0, 0, 0);             // mov r0,r0
constexpr uint32_t kTarget = 12;  // the offset of the instruction the store may rewrite
constexpr uint32_t kEnd = 20;

struct Copy {
    const char* where;
    uint32_t base;
    bool straight;  // the whole copy is one span of work RAM
};

const Copy kCopies[] = {
    {"IWRAM", 0x03001000, true},
    {"EWRAM", 0x02001000, true},
    {"IWRAM across its end", 0x03007FF4, false},
};

struct Row {
    const char* what;
    std::vector<uint32_t> code;  // from offset 0; the template falls off its end at kEnd
    uint32_t stored;             // what the store at offset 0 writes at kTarget
    uint32_t r0;                 // R0 when the template leaves
    uint32_t left_at;            // the offset where it dispatches
};

// str r1,[r2]; then computing instructions, in the last rows a loop closed by its branch at
// kTarget that runs three times.
const Row kRows[] = {
    {"the store leaves the code as it is", {kStore, kDouble, kDouble, kOrrR3, kDouble}, kOrrR3,
     ((1u * 4u) | 0x100u) * 2u, kEnd},
    {"the store rewrites a later instruction", {kStore, kDouble, kDouble, kOrrR3, kDouble}, kAdd16, 4u, kTarget},
    {"the store rewrites only a live immediate", {kStore, kDouble, kDouble, kAdd16, kDouble}, kAdd32,
     (4u + 0x20u) * 2u, kEnd},
    {"the store leaves a loop as it is", {kStore, kDouble, kCountDown, kLoopBack, kDouble}, kLoopBack, 16u, kEnd},
    {"the store rewrites a loop's branch", {kStore, kDouble, kCountDown, kLoopBack, kDouble}, kMove, 2u, kTarget},
};

std::string template_body(const Row& row, uint32_t base) {
    std::vector<uint8_t> image;
    for (uint32_t word : row.code)
        for (int i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(word >> (8 * i)));
    Function f;
    f.entry = f.source = base;
    f.end = base + kEnd;
    f.mode = CpuMode::Arm;
    return kelvarune::emit_function_body_str(f, image.data(), image.size(), base, {}, nullptr, nullptr, true);
}

CodegenCase copied(const Row& row, uint32_t base) {
    CodegenCase c;
    c.label = row.what;
    uint32_t at = base;
    for (uint32_t word : row.code) {
        c.words.push_back({at, word});
        at += 4;
    }
    c.start.cpsr = kUser;
    c.start.R[0] = 1;
    c.start.R[1] = row.stored;
    c.start.R[2] = base + kTarget;
    c.start.R[3] = 0x100;
    c.start.R[4] = 3;
    c.start.R[15] = base;
    return c;
}

class TemplateGuards : public ::testing::Test {
protected:
    // Runs the row's template from its entry, as the dispatcher enters it at the copy's base,
    // with attention clear as a quiet yield test leaves it.
    void run(const Row& row, uint32_t base) {
        const std::string error = runner_.build({{"kv_template", template_body(row, base)}});
        ASSERT_EQ(error, "");
        runner_.prepare(copied(row, base));
        g_runtime_tick.attention = 0;
        g_runtime_native_ram_base = base;
        g_runtime_resume_pc = 0;
        runner_.function("kv_template")();
    }

    CodegenRunner runner_{CCompiler::Gxx, HeaderForm::Direct};
};

TEST_F(TemplateGuards, ALaterInstructionRewrittenByTheTemplateIsDispatchedAfresh) {
    for (const Copy& copy : kCopies) {
        for (const Row& row : kRows) {
            run(row, copy.base);
            const uint32_t left_at = copy.base + row.left_at;
            EXPECT_EQ(g_cpu.R[0], row.r0) << copy.where << ": " << row.what;
            EXPECT_EQ(g_cpu.R[15], left_at) << copy.where << ": " << row.what;
            EXPECT_EQ(emitted_calls().dispatched, std::vector<uint32_t>{left_at}) << copy.where << ": " << row.what;
            EXPECT_EQ(bus_read_u32(copy.base + kTarget), row.stored) << copy.where << ": " << row.what;
        }
    }
}

// Read straight, the four computing instructions after the store count with one count, so only
// the store ticks; across the end of IWRAM each instruction keeps its own guard and tick.
TEST_F(TemplateGuards, AnUnchangedRunAfterTheStoreIsCountedTogetherWhereTheCopyIsOneSpan) {
    for (const Copy& copy : kCopies) {
        run(kRows[0], copy.base);
        EXPECT_EQ(g_cpu.R[0], kRows[0].r0) << copy.where;
        EXPECT_EQ(emitted_calls().ticks.size(), copy.straight ? 1u : 5u) << copy.where;
    }
}

}  // namespace
