// The body text of whole functions: the resume switch and scopes, merged ranges, idle-loop
// candidates, possible returns, calls whose target never reads LR, native-RAM guards and the
// mod entry hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "arm_words.h"
#include "armv4t/codegen/codegen.h"
#include "runtime/recompiler/emit_function.h"
#include "support/files/golden_file.h"
#include "support/files/scratch_dir.h"
#include "support/machine/codegen_runner.h"

namespace {

using kelvarune::CpuMode;
using kelvarune::Function;
namespace w = kvtest::words;

constexpr uint32_t kRom = 0x08000000;
// In assembler these words are mov r0, #1; ldr r1, [r0]; str r1, [r0]; cmp r1, #0; push {lr} and
// bx lr. The move only computes and the compare only sets flags, while the load, the store and the
// push touch memory, which is what the tests below tell apart.
constexpr uint32_t kMovR0 = w::dp_imm(13, false, 0, 0, 1, 0);
constexpr uint32_t kLoad = w::ldr_str(true, false, true, true, false, 1, 0, 0);
constexpr uint32_t kStore = w::ldr_str(false, false, true, true, false, 1, 0, 0);
constexpr uint32_t kCompare = w::dp_imm(10, true, 0, 1, 0, 0);
constexpr uint32_t kPushLr = w::block(false, true, false, false, true, 13, 0x4000);
constexpr uint32_t kBxLr = w::bx(14);

// Words at ascending addresses from `base`, little-endian.
struct Image {
    uint32_t base = kRom;
    std::vector<uint8_t> bytes;

    // Returns the address it was given, so callers advance with put(at, word) + 4. The image grows
    // as needed and gaps are filled with zero bytes. An address below the base would wrap to a
    // huge offset, so the base must be set first.
    uint32_t put(uint32_t address, uint32_t word) {
        const uint32_t offset = address - base;
        if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
        return address;
    }
    void put_all(uint32_t address, std::initializer_list<uint32_t> words) {
        for (uint32_t word : words) address = put(address, word) + 4;
    }
    void put_half(uint32_t address, uint16_t half) {
        const uint32_t offset = address - base;
        if (bytes.size() < offset + 2) bytes.resize(offset + 2, 0);
        bytes[offset] = static_cast<uint8_t>(half);
        bytes[offset + 1] = static_cast<uint8_t>(half >> 8);
    }
};

// Covers entry up to, but not including, end. Tests then add resume points or blocks, or switch
// the mode to Thumb.
Function arm_function(uint32_t entry, uint32_t end) {
    Function f;
    f.entry = f.source = entry;
    f.end = end;
    f.mode = CpuMode::Arm;
    return f;
}

// Emits with no known function names, so a call or a fall-through to another function cannot
// become a direct call. The image's base serves as the address of its first byte.
std::string body(const Function& f, const Image& image, bool native = false,
                 const std::unordered_set<uint64_t>* mod_keys = nullptr) {
    return kelvarune::emit_function_body_str(f, image.bytes.data(), image.bytes.size(), image.base, {}, nullptr, mod_keys,
                                             native);
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
// The search restarts one character after each match, so overlapping matches count too.
size_t count(const std::string& s, const std::string& part) {
    size_t n = 0;
    for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

TEST(FunctionText, PlainFunctionHasTheHookStatementsAndTheTail) {
    Image image;
    // A load first: two moves in a row would be counted together (below).
    image.put_all(kRom, {kLoad, kMovR0});
    const std::string text = body(arm_function(kRom, kRom + 8), image);
    // Position 0 is required, not just presence: the hooks must run before anything else in the
    // body.
    EXPECT_EQ(text.find("    if (*g_runtime_mod_hooks_active && gba_mod_function_entry(0x08000000u, 0u, &g_cpu)) return;\n"
                        "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n"),
              0u)
        << text;
    EXPECT_TRUE(has(text, "    /* 08000004  08000004 A mov r0,#0x1 */\n    g_cpu.R[15] = 0x08000004u;\n")) << text;
    // With no resume points, no backward branch and no run there is nothing to jump to, so neither
    // scopes nor labels appear.
    EXPECT_FALSE(has(text, "    {\n")) << text;
    EXPECT_FALSE(has(text, "\nL_")) << text;
    EXPECT_TRUE(has(text, "    /* fall-through to 0x08000008 */\n    g_cpu.R[15] = 0x08000008u;\n"
                          "    KELVARUNE_TAIL_DISPATCH(0x08000008u);\n"))
        << text;
}

TEST(FunctionText, ResumePointsGetTheSwitchLabelsAndScopes) {
    Image image;
    image.put_all(kRom, {kMovR0, kLoad, kMovR0});
    Function f = arm_function(kRom, kRom + 12);
    // The points are given out of ascending order. The load between the moves keeps the body free
    // of runs, so the golden text shows the resume switch alone.
    f.resume_points = {kRom + 8, kRom + 4};
    EXPECT_EQ(kvtest::compare_with_golden(body(f, image), "codegen/golden/resume_function.txt"), "");
}

// Instructions that only compute are counted together when their whole cost fits: one test of
// the run's greatest cost, one count, and the one-by-one form, which holds the later labels.
TEST(FunctionText, RunsOfComputingInstructionsAreCountedTogether) {
    // One instruction sequence with its resume points, the number of runs expected in the text and
    // the span of the first one.
    struct Row {
        const char* what;
        std::vector<uint32_t> words;
        std::vector<uint32_t> resume;
        size_t runs;
        const char* span;  // the first and last instruction of the first run, when there is one
    };
    // An immediate move whose destination is R15, so it computes but also changes the flow.
    const uint32_t kMovPc = w::dp_imm(13, false, 15, 0, 1, 0);
    // The rows fix what makes a run: two computing instructions, or one closed by a direct branch.
    // A load always splits; a store joins only after a computing instruction and before something
    // else that belongs to the run. In "a load splits" the moves at 0 and 4 form the first run and
    // those at 0xC and 0x10 the second.
    const Row rows[] = {
        {"two moves", {kMovR0, kMovR0}, {}, 1, "08000000-08000004"},
        {"a compare joins", {kMovR0, kCompare, kMovR0}, {}, 1, "08000000-08000008"},
        {"a load splits", {kMovR0, kMovR0, kLoad, kMovR0, kMovR0}, {}, 2, "08000000-08000004"},
        {"a store joins after the first", {kMovR0, kStore, kMovR0}, {}, 1, "08000000-08000008"},
        {"a store starts none", {kStore, kMovR0, kMovR0}, {}, 1, "08000004-08000008"},
        {"a trailing store stays out", {kMovR0, kMovR0, kStore, kStore}, {}, 1, "08000000-08000004"},
        {"a store before a branch stays in", {kMovR0, kStore, w::branch(false, kRom + 8, kRom + 0x40)}, {}, 1,
         "08000000-08000008"},
        {"a lone move stays one by one", {kMovR0, kLoad, kMovR0}, {}, 0, nullptr},
        {"a write to R15 is no part of one", {kMovR0, kMovPc}, {}, 0, nullptr},
        {"a resume point inside stays", {kMovR0, kMovR0, kMovR0}, {kRom + 4}, 1, "08000000-08000008"},
        {"a branch closes even one", {kMovR0, w::branch(false, kRom + 4, kRom + 0x40)}, {}, 1, "08000000-08000004"},
        {"a call does not close one", {kMovR0, w::branch(true, kRom + 4, kRom + 0x40)}, {}, 0, nullptr},
    };
    for (const Row& row : rows) {
        Image image;
        uint32_t at = kRom;
        // After the loop `at` is the address just past the last word, which is the function's
        // exclusive end.
        for (uint32_t word : row.words) at = image.put(at, word) + 4;
        Function f = arm_function(kRom, at);
        f.resume_points = row.resume;
        const std::string text = body(f, image);
        EXPECT_EQ(count(text, "KELVARUNE_RUN_FITS("), row.runs) << row.what << "\n" << text;
        // Counted once at the end; a store's exits count what the run has so far.
        EXPECT_EQ(count(text, "\n    KELVARUNE_RUN_COUNT("), row.runs) << row.what << "\n" << text;
        // Each instruction keeps its one-by-one form with its own yield test and tick.
        EXPECT_EQ(count(text, "if (runtime_should_yield()) return;"), row.words.size()) << row.what << "\n" << text;
        if (row.span) {
            EXPECT_TRUE(has(text, std::string("    /* ") + row.span + " counted together")) << row.what << "\n" << text;
        }
        for (uint32_t p : row.resume) {
            char label[32];
            std::snprintf(label, sizeof label, "L_%08X:\n", p);
            EXPECT_EQ(count(text, label), 1u) << row.what << "\n" << text;
            // A resumed function must enter the one-by-one form: a label in the fast form would
            // skip the test of the run's cost and then count cycles for instructions that did not
            // run.
            EXPECT_LT(text.find("} else {"), text.find(label)) << row.what << "\n" << text;
        }
    }
}

// In a run's fast form an instruction sets only the flags that are read before the run sets
// them again; the run's last setter leaves them all, and the one-by-one form keeps every call.
TEST(FunctionText, FlagsSetAgainBeforeAnyReadAreLeftOutOfTheFastForm) {
    // Condition 1 is NE, so this move reads Z and nothing else from the flags.
    const uint32_t kMovNe = w::dp_imm(13, false, 0, 0, 1, 0, 1u << 28);
    struct Row {
        const char* what;
        std::vector<uint32_t> words;
        size_t calls;          // flag calls in the whole text
        const char* partial;   // the first compare's flags in the fast form, when it sets some
    };
    // The call counts cover both forms of the text. Two compares give two calls one by one and one
    // in the fast form, 3 in all. With the conditional move between them the first compare still
    // makes no call in the fast form, but writes Z directly, since only Z is read. A single
    // compare is the last setter, so it keeps its call in both forms.
    const Row rows[] = {
        {"all set again", {kCompare, kCompare}, 3, nullptr},
        {"Z read by a condition", {kCompare, kMovNe, kCompare}, 3,
         "g_cpu.cpsr = (g_cpu.cpsr & ~0x40000000u) | ((_r_08000000 == 0u) ? 0x40000000u : 0u);"},
        {"live at the end", {kMovR0, kCompare}, 2, nullptr},
    };
    for (const Row& row : rows) {
        Image image;
        uint32_t at = kRom;
        for (uint32_t word : row.words) at = image.put(at, word) + 4;
        const std::string text = body(arm_function(kRom, at), image);
        EXPECT_EQ(count(text, "arm_set_nzcv_sub("), row.calls) << row.what << "\n" << text;
        // Rows without a partial setting must show no direct CPSR write at all, so flags that are
        // overwritten unread cost nothing.
        if (row.partial) EXPECT_TRUE(has(text, row.partial)) << row.what << "\n" << text;
        else EXPECT_FALSE(has(text, "g_cpu.cpsr = (g_cpu.cpsr & ~")) << row.what << "\n" << text;
    }
}

// A branch target inside a run starts a new one, so that a loop's head is a run's start.
TEST(FunctionText, ALoopHeadStartsARun) {
    Image image;
    // The branch at 0x10 goes back to 8. Without that target the four moves would be one run; with
    // it they split into 0 to 4 and 8 to 0xC.
    image.put_all(kRom, {kMovR0, kMovR0, kMovR0, kMovR0, w::branch(false, kRom + 16, kRom + 8, 1u << 28)});
    const std::string text = body(arm_function(kRom, kRom + 20), image);
    EXPECT_EQ(count(text, "KELVARUNE_RUN_FITS("), 2u) << text;
    // A loop that only computes is an idle candidate: its back-edge keeps its own tick.
    EXPECT_TRUE(has(text, "L_08000008:\n    /* 08000008-0800000C counted together")) << text;
    EXPECT_FALSE(has(text, "!runtime_trace_enabled()) {")) << text;
}

// A direct branch right after a run counts with it while tracing is off, taken or not.
TEST(FunctionText, ABranchClosesTheRunBeforeIt) {
    Image image;
    // The push at 4 keeps the first move out of any run and stops the loop from being an idle
    // candidate, so the back-edge at 0xC is free to close the run that starts at 8.
    image.put_all(kRom, {kMovR0, kPushLr, kMovR0, w::branch(false, kRom + 12, kRom, 1u << 28)});
    const std::string text = body(arm_function(kRom, kRom + 16), image);
    EXPECT_TRUE(has(text, "    /* 08000008-0800000C counted together")) << text;
    EXPECT_EQ(count(text, ") && !runtime_trace_enabled()) {"), 1u) << text;
    // The taken path counts the run and the branch before its goto, since nothing after the jump
    // would do it.
    EXPECT_EQ(count(text, "KELVARUNE_RUN_COUNT(_run_08000008 + _cyc_0800000C);\n        goto L_08000000;"), 1u) << text;
    EXPECT_TRUE(has(text, "    g_cpu.R[15] = 0x08000010u;\n    KELVARUNE_RUN_COUNT(_run_08000008 + _cyc_0800000C);")) << text;
}

// A store inside a run stays in its fast form only for memory without side effects: it tests
// its address first and leaves for its own label in the one-by-one form, with the run's cycles
// so far counted; after it the run goes on only while nothing has come up for the next yield
// test or tick. The one-by-one form keeps each instruction's own text, the labels of the exits
// in it, and the CPSR is exact at both ends of the store.
TEST(FunctionText, AStoreInsideARunLeavesItForItsOneByOneForm) {
    const uint32_t kMovsR2 = w::dp_imm(13, true, 0, 2, 1, 0);
    const uint32_t kBne = w::branch(false, kRom + 12, kRom, 1u << 28);
    Image image;
    // The store at 4 has computing instructions on both sides, so it joins the run. It also rules
    // out an idle loop, which lets the branch at 0xC close the run.
    image.put_all(kRom, {kMovsR2, kStore, kCompare, kBne});
    Function f = arm_function(kRom, kRom + 16);
    const std::string text = body(f, image);
    EXPECT_TRUE(has(text, "    /* 08000000-0800000C counted together")) << text;
    EXPECT_EQ(count(text, "KELVARUNE_RUN_FITS("), 1u) << text;
    EXPECT_TRUE(has(text, "KELVARUNE_RUN_STORE_MOST + (uint32_t)g_runtime_waits.s16[8]")) << text;
    // Both exits happen before the store is done: the count covers only what came before it, and
    // the label repeats the store from its start.
    EXPECT_TRUE(has(text, "    if (!KELVARUNE_RUN_KEEPS_STORE(_ea_08000004)) { KELVARUNE_RUN_COUNT(_run_08000000); "
                          "goto L_08000004; }\n")) << text;
    EXPECT_TRUE(has(text, "    if (_mc_08000004 > KELVARUNE_RUN_STORE_MOST) { KELVARUNE_RUN_COUNT(_run_08000000); "
                          "goto L_08000004; }\n")) << text;
    // Here the store has been done, so R15 moves on to 8, the store's own cycles are ticked and
    // the code continues at the compare's label. Going back to the store's label would write
    // twice.
    EXPECT_TRUE(has(text, "    if (!KELVARUNE_RUN_KEPT()) {\n        g_cpu.R[15] = 0x08000008u;\n"
                          "        KELVARUNE_RUN_COUNT(_run_08000000);\n        runtime_tick(_cyc_08000004);\n"
                          "        goto L_08000008;\n    }\n")) << text;
    // The compare sets every flag again, yet the MOVS before the store sets them in full in the
    // fast form too: the run may be left at the store.
    EXPECT_EQ(count(text, "arm_set_nzc_logic("), 2u) << text;
    // The else separates the fast form from the one-by-one form; the searches below start here so
    // that a match in the fast form cannot satisfy them.
    const size_t one_by_one = text.find("} else {");
    ASSERT_NE(one_by_one, std::string::npos) << text;
    EXPECT_LT(one_by_one, text.find("L_08000004:\n    /* 08000004 ")) << text;
    EXPECT_LT(one_by_one, text.find("L_08000008:\n    /* 08000008 ")) << text;
    // The expected text comes from the instruction emitter itself, with the same block bounds as
    // the function, so the one-by-one form must hold it unchanged. The loop leaves out the branch,
    // the fourth word.
    armv4t::CodegenCtx ctx;
    ctx.block_start = kRom;
    ctx.block_end = kRom + 16;
    for (uint32_t i = 0; i < 3; ++i) {
        const armv4t::Instr ins = kvtest::arm_at(kRom + 4 * i, i == 0 ? kMovsR2 : i == 1 ? kStore : kCompare);
        EXPECT_NE(text.find("    {\n" + armv4t::ArmCodegen::emit_instr(ins, ctx) + "    }\n", one_by_one),
                  std::string::npos)
            << i << "\n" << text;
    }
    // A template's store ends its run, whose guard holds only while nothing in it stores.
    const std::string native = body(f, image, true);
    EXPECT_FALSE(has(native, "KELVARUNE_RUN_KEEPS_STORE")) << native;
}

// Falling off the end into a known function enters it as a direct branch would; into anything
// else the code dispatches.
TEST(FunctionText, FallingIntoAKnownFunctionCallsItDirectly) {
    Image image;
    image.put_all(kRom, {kLoad, kMovR0, kLoad});
    // A key is twice the address, plus one for Thumb, so this names the ARM function at 8. The
    // function emitted here ends just there.
    const std::unordered_map<uint64_t, std::string> names = {{uint64_t{kRom + 8} * 2, "gf_afunc_08000008"}};
    const Function f = arm_function(kRom, kRom + 8);
    const std::string text =
        kelvarune::emit_function_body_str(f, image.bytes.data(), image.bytes.size(), image.base, names, nullptr, nullptr, false);
    EXPECT_TRUE(has(text, "    /* fall-through to 0x08000008 */\n    g_cpu.R[15] = 0x08000008u;\n"
                          "    KELVARUNE_TAIL_CALL(gf_afunc_08000008);\n"))
        << text;
    EXPECT_FALSE(has(text, "KELVARUNE_TAIL_DISPATCH")) << text;
}

TEST(FunctionText, RangesMergeWhereTheyTouchAndKeepTheirOwnTails) {
    Image image;
    for (uint32_t a = kRom; a < kRom + 0x100; a += 4) image.put(a, kMovR0);
    Function f = arm_function(kRom + 0x20, kRom + 0x30);
    // The blocks 0 to 0x10 and 0x10 to 0x20 touch the main range 0x20 to 0x30 and merge with it,
    // and 0x24 to 0x28 already lies inside. What remains is 0 to 0x30 and 0x40 to 0x48, hence two
    // tails.
    f.blocks = {{kRom + 0x10, kRom + 0x20}, {kRom + 0x00, kRom + 0x10}, {kRom + 0x24, kRom + 0x28}, {kRom + 0x40, kRom + 0x48}};
    const std::string text = body(f, image);
    EXPECT_EQ(count(text, "/* fall-through"), 2u) << text;
    EXPECT_TRUE(has(text, "/* fall-through to 0x08000030 */")) << text;
    EXPECT_TRUE(has(text, "/* fall-through to 0x08000048 */")) << text;
    // An instruction covered by two ranges must be emitted once, or its label and local names
    // would be defined twice.
    EXPECT_EQ(count(text, "    /* 08000024  "), 1u) << text;
    EXPECT_LT(text.find("/* 08000000  "), text.find("/* 08000040  ")) << text;
}

TEST(FunctionText, BackwardLoopsOverLoadsAndComparesAreIdleCandidates) {
    struct Row {
        const char* what;
        uint32_t middle;
        bool idle;
    };
    // A loop that only loads and compares can do nothing to end itself: something outside must
    // change what it reads. A store could change that value, so it disqualifies the loop.
    const Row rows[] = {{"load and compare", kLoad, true}, {"store between", kStore, false}};
    for (const Row& row : rows) {
        Image image;
        // The branch at 0x10 goes back to the load at 4 and forms the loop; the one at 0x14 goes
        // forward to the return at 0x1C.
        image.put_all(kRom, {kMovR0, kLoad, row.middle, kCompare, w::branch(false, kRom + 16, kRom + 4, 0u << 28),
                             w::branch(false, kRom + 20, kRom + 28), kMovR0, kBxLr});
        const std::string text = body(arm_function(kRom, kRom + 32), image);
        EXPECT_TRUE(has(text, "L_08000004:\n")) << row.what;
        EXPECT_TRUE(has(text, "goto L_08000004;")) << row.what << "\n" << text;
        EXPECT_EQ(has(text, "runtime_idle_backedge(0x08000004u);"), row.idle) << row.what << "\n" << text;
        EXPECT_FALSE(has(text, "L_0800001C:")) << "a forward target gets no label\n" << text;
    }
}

TEST(FunctionText, CopiesOfTheLinkRegisterMarkPossibleReturns) {
    struct Row {
        const char* what;
        uint32_t before;
        bool returns;
    };
    // Only a plain, unconditional copy is taken to carry a return address. A shift changes the
    // value, a condition may leave r3 as it was, and a load without write-back is not a pop. The
    // positive rows are the two usual ways to get a saved LR into a low register before bx r3.
    const Row rows[] = {
        {"plain move of lr", w::dp_shift_imm(13, false, 3, 0, 14, 0, 0), true},
        {"shifted move", w::dp_shift_imm(13, false, 3, 0, 14, 0, 1), false},
        {"move shifted by register", w::dp_shift_reg(13, false, 3, 0, 14, 0, 2), false},
        {"conditional move", w::dp_shift_imm(13, false, 3, 0, 14, 0, 0, 0u << 28), false},
        {"pop into r3", w::block(true, false, true, false, true, 13, 0x0008), true},
        {"load without write-back", w::block(true, false, true, false, false, 13, 0x0008), false},
    };
    for (const Row& row : rows) {
        Image image;
        image.put_all(kRom, {row.before, w::bx(3)});
        const std::string text = body(arm_function(kRom, kRom + 8), image);
        // Both statements are searched as one string, so the return check has to stand directly
        // before the dispatch.
        EXPECT_EQ(has(text, "if (runtime_call_should_return(g_cpu.R[15])) return;\n    KELVARUNE_TAIL_DISPATCH_WITH_EXCHANGE"),
                  row.returns)
            << row.what << "\n" << text;
    }
}

TEST(FunctionText, CallsWhoseTargetNeverReadsTheLinkRegisterBecomeJumps) {
    const uint32_t callee = kRom + 0x100;
    struct Row {
        const char* what;
        std::initializer_list<uint32_t> target;
        bool dead;
    };
    // A push stores LR and bx lr jumps through it, so both need the caller's value. A call or a
    // load into r14 overwrites it before any read, so the value the caller left is dead.
    const Row rows[] = {
        {"target pushes lr", {kPushLr, kBxLr}, false},
        {"target starts with a call", {w::branch(true, callee, callee + 0x40), kBxLr}, true},
        {"target loads lr first", {kMovR0, w::ldr_str(true, false, true, true, false, 14, 0, 0), kBxLr}, true},
        {"target returns at once", {kBxLr}, false},
    };
    for (const Row& row : rows) {
        Image image;
        image.put_all(kRom, {kMovR0, w::branch(true, kRom + 4, callee), kMovR0});
        image.put_all(callee, row.target);
        // Gives the inner call of the second row real code to reach.
        image.put(callee + 0x40, kBxLr);
        EXPECT_EQ(kelvarune::link_register_dead_at(image.bytes.data(), image.bytes.size(), kRom, callee, false), row.dead)
            << row.what;
        const std::string text = body(arm_function(kRom, kRom + 12), image);
        EXPECT_EQ(!has(text, "runtime_call_push_return"), row.dead) << row.what << "\n" << text;
        // The jump still writes the return address to R14, here 8 after the call at 4, so the
        // guest registers stay exact; only the entry on the call-return stack is dropped.
        if (row.dead) {
            EXPECT_TRUE(has(text, "    g_cpu.R[14] = 0x08000008u;\n")) << text;
        }
    }
    EXPECT_FALSE(kelvarune::link_register_dead_at(nullptr, 0, kRom, callee, false));
    // The vector lives until the end of the full expression, long enough for the call. As with the
    // missing image above, the expected answer is false, which keeps the push of the return
    // address.
    EXPECT_FALSE(kelvarune::link_register_dead_at(std::vector<uint8_t>(64).data(), 64, 0x02000000, 0x02000000, false));
}

TEST(FunctionText, ThumbSuffixWithoutItsPrefixIsNotAnalysed) {
    Image image;
    image.put_half(kRom, 0x2001);      // movs r0, #1
    image.put_half(kRom + 2, 0xF802);  // bl.lo alone
    image.put_half(kRom + 4, 0x2001);
    Function f = arm_function(kRom, kRom + 6);
    // The helper sets ARM mode; without this line the halfwords would be read as ARM words.
    f.mode = CpuMode::Thumb;
    const std::string text = body(f, image);
    // A suffix alone takes its target from R14 at run time, so no callee can be examined and the
    // return must be pushed.
    EXPECT_TRUE(has(text, "runtime_call_push_return")) << text;
}

TEST(FunctionText, NativeRamTemplateGuardsEveryInstruction) {
    Image image;
    // The image starts 8 bytes below the function, so offsets in the text must count from the
    // function's entry, not from the start of the image.
    image.base = 0x03003D80;
    image.put_all(0x03003D88, {kLoad, kMovR0, kBxLr});
    const uint32_t entry = 0x03003D88;
    const std::string text = body(arm_function(entry, entry + 12), image, true);
    EXPECT_EQ(text.find("    const uint32_t _ram_base = g_runtime_native_ram_base;\n"
                        "    const uint8_t* const _code = kelvarune_template_code(_ram_base, 12u);\n"),
              0u)
        << text;
    EXPECT_TRUE(has(text, "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(_ram_base);\n")) << text;
    // The mask leaves out the low 12 bits, so a copy of the move with another immediate in RAM
    // still matches. If the other bits differ, the code sets R15 and dispatches there instead of
    // running the stale translation.
    EXPECT_TRUE(has(text,
                    "    if (!runtime_native_ram_instruction_matches_masked(_ram_base + 4u, 0xE3A00001u, 4u, 0xFFFFF000u)) {\n"
                    "        g_cpu.R[15] = _ram_base + 4u;\n"
                    "        KELVARUNE_TAIL_DISPATCH(_ram_base + 4u);\n"
                    "    }\n"))
        << text;
    EXPECT_TRUE(has(text, "    if (!runtime_native_ram_instruction_matches(_ram_base + 0u, 0xE5901000u, 4u)) {\n")) << text;
    // As the immediate is not compared, its value is read from the instruction in RAM, at offset
    // 4.
    EXPECT_TRUE(has(text, "runtime_native_arm_immediate(((_ram_base + 0u) + 0x00000004u))")) << text;
    EXPECT_TRUE(has(text, "    g_cpu.R[15] = _ram_base + 12u;\n    KELVARUNE_TAIL_DISPATCH(_ram_base + 12u);\n")) << text;
    EXPECT_FALSE(has(text, "0x03003D")) << "no fixed address in a template\n" << text;

    Image thumb;
    thumb.base = 0x03003D80;
    thumb.put_half(entry, 0x2001);
    thumb.put_half(entry + 2, 0x2001);
    Function t = arm_function(entry, entry + 4);
    t.mode = CpuMode::Thumb;
    const std::string thumb_text = body(t, thumb, true);
    // A Thumb instruction is compared over 2 bytes and in full, so its immediate is fixed in the
    // text.
    EXPECT_TRUE(has(thumb_text, "runtime_native_ram_instruction_matches(_ram_base + 2u, 0x00002001u, 2u)")) << thumb_text;
    EXPECT_FALSE(has(thumb_text, "_masked")) << thumb_text;
}

TEST(FunctionText, ModEntryHooks) {
    Image image;
    image.put_all(kRom, {kMovR0});
    // Keys are twice the address plus one for Thumb. The first matches the function's entry,
    // 0x2000 is the first address past 8 KiB, 0x40 lies inside the window but beyond this one-word
    // function, and the last is a Thumb key.
    const std::unordered_set<uint64_t> keys = {uint64_t{kRom} * 2, uint64_t{kRom + 0x2000} * 2, uint64_t{kRom + 0x40} * 2,
                                               uint64_t{kRom + 0x80} * 2 + 1};
    // A function whose key is listed calls the mod hook without testing the active flag first,
    // unlike the plain function above.
    const std::string ordinary = body(arm_function(kRom, kRom + 4), image, false, &keys);
    EXPECT_TRUE(has(ordinary,
                    "    if (gba_mod_function_entry(0x08000000u, 0u, &g_cpu)) return;\n"
                    "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x08000000u);\n"))
        << ordinary;
    const std::string native = body(arm_function(kRom, kRom + 4), image, true, &keys);
    // A template may run at any RAM base and may be entered at a resume point, so the hooked
    // address is worked out at run time and matched against the ARM keys in the window.
    EXPECT_TRUE(has(native,
                    "    const uint32_t _native_entry = _ram_base + (g_runtime_resume_pc ? g_runtime_resume_pc - 0x08000000u : 0u);\n"
                    "    switch (_native_entry) {\n"
                    "    case 0x08000000u:\n"
                    "    case 0x08000040u:\n"
                    "        if (gba_mod_function_entry(_native_entry, 0u, &g_cpu)) {\n"))
        << native;
    EXPECT_FALSE(has(native, "0x08002000u:")) << "outside the first 8 KiB of the window\n" << native;
    EXPECT_FALSE(has(native, "0x08000080u:")) << "a Thumb key\n" << native;
    EXPECT_FALSE(has(native, "if (gba_mod_function_entry(0x08000000u")) << native;
}

TEST(FunctionText, TheStreamFormWritesTheSameText) {
    Image image;
    image.put_all(kRom, {kMovR0, kBxLr});
    const Function f = arm_function(kRom, kRom + 8);
    kvtest::ScratchDir dir;
    // Binary mode writes newlines unchanged, so the file can be compared with the string byte for
    // byte.
    std::FILE* out = std::fopen(dir.file("body.c").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    kelvarune::emit_function_body(out, f, image.bytes.data(), image.bytes.size(), kRom, {}, nullptr, nullptr);
    // The file must be closed before it is read back, or buffered text could be missing.
    std::fclose(out);
    EXPECT_EQ(dir.read("body.c"), body(f, image));
}

}  // namespace
