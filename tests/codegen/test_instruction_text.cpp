// The emitted text of single instructions: the frame, the cycle costs, the builders and the
// class emitters' statements, for the cases the text format is defined by.
#include <gtest/gtest.h>

#include <stdexcept>

#include "armv4t/codegen/codegen.h"
#include "arm_words.h"
#include "base/text_parse.h"
#include "support/machine/codegen_runner.h"
#include "support/files/golden_file.h"

namespace {

using kelvarune::starts_with;

using armv4t::ArmCodegen;
using armv4t::CodegenCtx;
using kvtest::arm_at;
using kvtest::thumb_at;
namespace w = kvtest::words;

// The size check comes first because the subtraction is unsigned: a text shorter than the suffix
// would wrap to a huge position and make compare throw instead of returning false.
bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The block window is 0x100 bytes from start, which the branch tests rely on to decide what counts
// as inside the block. The remaining fields keep their defaults, so pc_base, functions and the
// override sites stay unset until a test fills them in.
CodegenCtx ctx_at(uint32_t start, bool thumb = false) {
    CodegenCtx ctx;
    ctx.block_start = start;
    ctx.block_end = start + 0x100;
    ctx.thumb = thumb;
    return ctx;
}

TEST(InstructionText, FrameStoresPcChecksYieldAndTicksTheFoldedCost) {
    // 0x2005 is the Thumb mov r0, #5. Its cost reads the 16-bit sequential table because Thumb
    // fetches halfwords, and index 8 is the top byte of 0x08000274.
    const std::string text = ArmCodegen::emit_instr(thumb_at(0x08000274, 0x2005), ctx_at(0x08000200, true));
    EXPECT_TRUE(starts_with(text,
                            "    g_cpu.R[15] = 0x08000274u;\n"
                            "    if (runtime_should_yield()) return;\n"
                            "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
                            "    uint32_t _cyc_08000274 = 1u + (uint32_t)g_runtime_waits.s16[8];\n"))
        << text;
    // The PC moves on by the Thumb width of 2, from 0x274 to 0x276, and it does so before the
    // tick, so whatever the tick runs sees the address of the next instruction.
    EXPECT_TRUE(ends_with(text, "    g_cpu.R[15] = 0x08000276u;\n    runtime_tick(_cyc_08000274);\n")) << text;
}

// The cost field is the exact C expression expected in the emitted assignment, not a number; what
// only labels a failing row.
struct CostRow {
    const char* what;
    armv4t::Instr ins;
    const char* cost;
};

TEST(InstructionText, ConstantFetchCostsFoldIntoOneLiteral) {
    // Regions with fixed timing give a bare literal, while ROM and EWRAM keep a run-time table
    // lookup. An ARM fetch from VRAM costs 2 because the bus there is 16 bits wide. Loading the PC
    // adds 2 for the pipeline refill: ldm is 2u without pc and 4u with it, and an empty list is
    // charged like a list holding pc. The register-shifted write is 1 + 1 for the shift + 2 for
    // the refill = 4.
    const CostRow rows[] = {
        {"thumb mov in IWRAM", thumb_at(0x03000274, 0x2005), "1u"},
        {"arm mov in VRAM", arm_at(0x06000000, w::dp_imm(13, false, 0, 0, 1, 0)), "2u"},
        {"arm mov in the BIOS", arm_at(0x00000100, w::dp_imm(13, false, 0, 0, 1, 0)), "1u"},
        {"register-shifted write to pc", arm_at(0x03000000, w::dp_shift_reg(13, false, 15, 0, 1, 0, 2)), "4u"},
        {"ldm with pc", arm_at(0x03000000, w::block(true, false, true, false, false, 0, 0x8001)), "4u"},
        {"ldm with an empty list", arm_at(0x03000000, w::block(true, false, true, false, false, 0, 0)), "4u"},
        {"ldm without pc", arm_at(0x03000000, w::block(true, false, true, false, false, 0, 0x0003)), "2u"},
        {"ldr into pc", arm_at(0x03000000, w::ldr_str(true, false, true, true, false, 15, 0, 0)), "4u"},
        {"str from rom (non-sequential after)", arm_at(0x08000000, w::ldr_str(false, false, true, true, false, 1, 0, 0)),
         "1u + (uint32_t)g_runtime_waits.n32[8]"},
        {"b in ewram", arm_at(0x02000000, w::branch(false, 0x02000000, 0x02000100)), "3u + (uint32_t)g_runtime_waits.s32[2]"},
    };
    for (const CostRow& row : rows) {
        // Clearing the low byte puts the instruction inside its own block window: 0x03000274 gives
        // a block from 0x03000200 to 0x03000300.
        const std::string text = ArmCodegen::emit_instr(row.ins, ctx_at(row.ins.addr & ~0xFFu, row.ins.thumb));
        // Matching from the equals sign to the semicolon pins the whole expression, so an expected
        // "1u" can't pass on a text that says "1u + ...".
        EXPECT_TRUE(has(text, " = " + std::string(row.cost) + ";\n")) << row.what << "\n" << text;
    }
}

TEST(InstructionText, ConditionalInstructionChargesTheFailedCostOutsideItsBlock) {
    // Condition 11 (0xB, LT) sits in the top four bits. The variable first takes the cost of a
    // failed condition and is overwritten inside the block, so one tick after the block serves
    // both paths.
    const std::string text =
        ArmCodegen::emit_instr(arm_at(0x03000010, w::dp_imm(13, false, 0, 0, 1, 0, 11u << 28)), ctx_at(0x03000000));
    EXPECT_TRUE(has(text,
                    "    uint32_t _cyc_03000010 = 1u;\n"
                    "    if (arm_cond_passes(0xbu)) {\n"
                    "        _cyc_03000010 = 1u;\n"
                    "        uint32_t _r_03000010;\n"))
        << text;
    // The PC update and the tick come after the closing brace. Inside it, a failed condition would
    // leave the PC on the same instruction and charge nothing.
    EXPECT_TRUE(ends_with(text, "    }\n    g_cpu.R[15] = 0x03000014u;\n    runtime_tick(_cyc_03000010);\n")) << text;
}

TEST(InstructionText, BuildersWithARunTimeBase) {
    CodegenCtx ctx = ctx_at(0x03003D88);
    // With a run-time base, addresses become offsets from block_start: 0x03003D90 - 0x03003D88 =
    // 8. The wait region isn't known while emitting either, so the table index is taken from the
    // top byte of the base expression.
    ctx.pc_base = "(_ram_base + 16u)";
    EXPECT_EQ(armv4t::pc_expr(0x03003D90, ctx), "((_ram_base + 16u) + 0x00000008u)");
    EXPECT_EQ(armv4t::cost_with_fetch(1, 0x03003D90, false, true, ctx),
              "1u + (uint32_t)g_runtime_waits.s32[((_ram_base + 16u) >> 24) & 15u]");
    const CodegenCtx fixed = ctx_at(0x08000200);
    EXPECT_EQ(armv4t::read_reg_expr(15, arm_at(0x08000274, 0xE1A00000u), fixed), "0x0800027Cu");
    // The instruction decides how far ahead the PC reads, not the context: this context is ARM,
    // yet the Thumb instruction gives 0x274 + 4 = 0x278, against 0x274 + 8 = 0x27C for the ARM one
    // above.
    EXPECT_EQ(armv4t::read_reg_expr(15, thumb_at(0x08000274, 0x46C0), fixed), "0x08000278u");
    // 0x10000000 >> 24 is 16, past the indices 0 to 15 of the wait tables, so the emitter yields a
    // constant instead of a lookup.
    EXPECT_EQ(armv4t::fetch_wait_expr(0x10000000, true, true), "0u");
    EXPECT_EQ(armv4t::dynamic_refill_stmt(0x08000000, "g_cpu.R[15]", "1u", "    "),
              "    _cyc_08000000 += runtime_refill_cycles(g_cpu.R[15], 1u);\n");
}

TEST(InstructionText, UndefinedAndUnsupportedInstructionsReportThemselves) {
    // Starting from true shows that emit_instr clears the flag itself. An undefined instruction is
    // a proper outcome and leaves it false; only an operation the emitter has no text for sets it.
    bool unimplemented = true;
    const std::string undefined = ArmCodegen::emit_instr(arm_at(0x08000010, 0xE7F000F0u), ctx_at(0x08000000), &unimplemented);
    EXPECT_EQ(undefined,
              "    /* undefined instruction at 0x8000010 */\n"
              "    runtime_unimplemented_op(\"undefined\", 0x08000010u);\n"
              "    return;\n");
    EXPECT_FALSE(unimplemented);
    armv4t::Instr blx = arm_at(0x08000010, 0xE1A00000u);
    // ARMv4T has no BLX encoding, so the op is forced onto a decoded mov r0, r0 to reach the
    // unsupported path.
    blx.op = static_cast<uint16_t>(armv4t::IrOp::Blx);
    const std::string text = ArmCodegen::emit_instr(blx, ctx_at(0x08000000), &unimplemented);
    EXPECT_TRUE(has(text, "    runtime_unimplemented_op(\"blx\", 0x08000010u);\n    return;\n")) << text;
    EXPECT_TRUE(unimplemented);
    // One unsupported instruction marks the whole block, yet it is still counted, hence 2.
    const armv4t::CodegenBlock block = ArmCodegen::emit_block({arm_at(0x08000000, 0xE1A00000u), blx}, ctx_at(0x08000000));
    EXPECT_TRUE(block.unimplemented);
    EXPECT_EQ(block.count, 2u);
}

TEST(InstructionText, NeverConditionOnlyAdvances) {
    // The top four bits are 0xF. The text has no yield check and no cycle variable: the cost goes
    // straight into the tick as a literal.
    EXPECT_EQ(ArmCodegen::emit_instr(arm_at(0x03000000, 0xF1A00000u), ctx_at(0x03000000)),
              "    /* cond NV: never executes */\n"
              "    g_cpu.R[15] = 0x03000000u;\n"
              "    if (g_runtime_insn_trace) runtime_insn_fp();\n"
              "    g_cpu.R[15] = 0x03000004u;\n"
              "    runtime_tick(1u);\n");
}

TEST(InstructionText, SwiStoresTheNextAddressAndLeaves) {
    // The low byte of 0xDF02 is the call number 2. The PC must hold 0x9EA + 2 = 0x9EC before the
    // tail macro, since no statement of this block runs after it to store the address.
    const std::string text = ArmCodegen::emit_instr(thumb_at(0x080099EA, 0xDF02), ctx_at(0x08009900, true));
    EXPECT_TRUE(has(text,
                    "    uint32_t _cyc_080099EA = 1u + (uint32_t)g_runtime_waits.s16[8];\n"
                    "    g_cpu.R[15] = 0x080099ECu;\n"
                    "    KELVARUNE_TAIL_SWI(0x00000002u);\n"))
        << text;
}

TEST(InstructionText, CallerErrorsThrowBeforeWritingAnything) {
    // live_immediate is accepted only together with pc_base, and only for a plain immediate form:
    // the flag-setting mov and the add that reads the PC as its first operand are both refused.
    CodegenCtx live = ctx_at(0x03000000);
    live.pc_base = "(_ram_base + 0u)";
    live.live_immediate = true;
    EXPECT_NO_THROW(ArmCodegen::emit_instr(arm_at(0x03000000, w::dp_imm(13, false, 0, 0, 1, 0)), live));
    EXPECT_THROW(ArmCodegen::emit_instr(arm_at(0x03000000, w::dp_imm(13, true, 0, 0, 1, 0)), live), std::invalid_argument);
    EXPECT_THROW(ArmCodegen::emit_instr(arm_at(0x03000000, w::dp_imm(4, false, 0, 15, 1, 0)), live), std::invalid_argument);
    CodegenCtx fixed_live = ctx_at(0x03000000);
    fixed_live.live_immediate = true;
    EXPECT_THROW(ArmCodegen::emit_instr(arm_at(0x03000000, w::dp_imm(13, false, 0, 0, 1, 0)), fixed_live),
                 std::invalid_argument);
    // A based context accepts only instructions that belong with its block. The two addresses lie
    // in other regions, one above 0x03000000 and one below it, so both sides of the check are
    // covered.
    CodegenCtx based = ctx_at(0x03000000);
    based.pc_base = "(_ram_base + 0u)";
    EXPECT_THROW(ArmCodegen::emit_instr(arm_at(0x06000000, 0xE1A00000u), based), std::invalid_argument);
    EXPECT_THROW(ArmCodegen::emit_instr(arm_at(0x02000000, 0xE1A00000u), based), std::invalid_argument);
}

TEST(InstructionText, DataProcessingForms) {
    const CodegenCtx ctx = ctx_at(0x08000000);
    // Source and destination are both r2, so the old value is copied to _rn first. The flag helper
    // needs that copy and runs before the register is overwritten.
    const std::string adds = ArmCodegen::emit_instr(arm_at(0x08000010, w::dp_imm(4, true, 2, 2, 2, 0)), ctx);
    EXPECT_TRUE(has(adds,
                    "    uint32_t _rn_08000010 = g_cpu.R[2];\n"
                    "    uint32_t _r_08000010;\n"
                    "    _r_08000010 = _rn_08000010 + 0x00000002u;\n"
                    "    arm_set_nzcv_add(_rn_08000010, 0x00000002u, _r_08000010);\n"
                    "    g_cpu.R[2] = _r_08000010;\n"))
        << adds;
    // A mov pc, lr is taken as a possible function return and asks the runtime before dispatching;
    // the same mov from r3 below is a plain jump, with the target aligned to 4.
    const std::string ret = ArmCodegen::emit_instr(arm_at(0x08000010, w::dp_shift_imm(13, false, 15, 0, 14, 0, 0)), ctx);
    EXPECT_TRUE(has(ret, "    if (runtime_call_should_return(_pc_08000010)) return;\n    KELVARUNE_TAIL_DISPATCH(_pc_08000010);\n"))
        << ret;
    const std::string jump = ArmCodegen::emit_instr(arm_at(0x08000010, w::dp_shift_imm(13, false, 15, 0, 3, 0, 0)), ctx);
    EXPECT_FALSE(has(jump, "runtime_call_should_return")) << jump;
    EXPECT_TRUE(has(jump, "uint32_t _pc_08000010 = _r_08000010 & ~3u;\n")) << jump;
    // With the S bit, a write to the PC is an exception return. User (0x10) and System (0x1F) mode
    // have no SPSR to restore, so the test on the mode bits skips them. The refill is added and
    // ticked before the mode changes.
    const std::string movs = ArmCodegen::emit_instr(arm_at(0x08000010, w::dp_shift_imm(13, true, 15, 0, 14, 0, 0)), ctx);
    EXPECT_TRUE(has(movs,
                    "    if (((g_cpu.cpsr & 0x1Fu) != 0x10u && (g_cpu.cpsr & 0x1Fu) != 0x1Fu)) {\n"
                    "        _cyc_08000010 += runtime_exception_return_refill(_r_08000010);\n"
                    "        runtime_tick(_cyc_08000010);\n"
                    "        runtime_exception_return(_r_08000010);\n"
                    "        return;\n"
                    "    }\n"))
        << movs;
    // The PC operand is rounded down to a word: 0x08000012 + 4 = 0x16, which & ~3u makes 0x14.
    const std::string thumb_pc = ArmCodegen::emit_instr(thumb_at(0x08000012, 0xA002), ctx_at(0x08000000, true));
    EXPECT_TRUE(has(thumb_pc, "    uint32_t _rn_08000012 = 0x08000016u & ~3u;\n")) << thumb_pc;
    // Only ARM has the form that restores the CPSR; a Thumb compare with the PC is a compare.
    const std::string cmpp = ArmCodegen::emit_instr(arm_at(0x08000010, w::dp_shift_imm(10, true, 15, 0, 2, 0, 0)), ctx);
    EXPECT_TRUE(has(cmpp, "        runtime_restore_cpsr_from_spsr();\n")) << cmpp;
    EXPECT_FALSE(has(ArmCodegen::emit_instr(thumb_at(0x08000012, 0x45C7), ctx_at(0x08000000, true)),
                     "runtime_restore_cpsr_from_spsr"));
    // ROR by an immediate 0 encodes RRX: the old carry enters at bit 31 and bit 0 becomes the new
    // carry. With _rm = 3 and carry set, the result is 0x80000001 and the carry out is 1.
    const std::string rrx = ArmCodegen::emit_instr(arm_at(0x08000010, w::dp_shift_imm(13, false, 0, 0, 1, 3, 0)), ctx);
    EXPECT_TRUE(has(rrx, "    _op2_08000010 = (_rm_08000010 >> 1) | (cpsr_c() << 31);\n    _co_08000010 = _rm_08000010 & 1u;\n"))
        << rrx;
}

TEST(InstructionText, ThumbImmediateOverrideSites) {
    // The context holds only a pointer to this set, so the set has to outlive every emit call that
    // uses it.
    const std::unordered_set<uint32_t> sites = {0x08000012, 0x08000100, 0x03000010, 0x08000040};
    CodegenCtx ctx = ctx_at(0x08000000, true);
    ctx.thumb_alu_immediate_sites = &sites;
    // At a fixed address the set is consulted while emitting, so 0x08000012 gets the runtime call
    // and 0x08000014, which isn't listed, gets none.
    const std::string site = ArmCodegen::emit_instr(thumb_at(0x08000012, 0x2105), ctx);
    EXPECT_TRUE(has(site, "    uint32_t _imm_08000012 = runtime_thumb_alu_immediate(0x08000012u, 0x00000005u);\n")) << site;
    EXPECT_FALSE(has(ArmCodegen::emit_instr(thumb_at(0x08000014, 0x2105), ctx), "runtime_thumb_alu_immediate"));
    ctx.pc_base = "(_ram_base + 0u)";
    // With a run-time base the match has to be made by the emitted code, one comparison per
    // candidate. The 0x03000010 site is left out for this block in region 0x08. The rest appear in
    // ascending order, which keeps the text stable although an unordered_set has no fixed order.
    const std::string based = ArmCodegen::emit_instr(thumb_at(0x08000012, 0x2105), ctx);
    EXPECT_TRUE(has(based,
                    "(((_ram_base + 0u) + 0x00000012u) == 0x08000012u || ((_ram_base + 0u) + 0x00000012u) == 0x08000040u"
                    " || ((_ram_base + 0u) + 0x00000012u) == 0x08000100u) ? runtime_thumb_alu_immediate("))
        << based;
}

TEST(InstructionText, MultipliesAndStatusRegisters) {
    const CodegenCtx ctx = ctx_at(0x03000000);
    // The accumulator is r1:r0, also the destination, so the full 64-bit sum is formed before
    // either half is written. N is bit 63 and Z tests all 64 bits: 0x00000000FFFFFFFF + 1 leaves
    // r0 = 0 and r1 = 1, and Z stays clear. The multiply cycles depend on the value in r2, so they
    // are computed at run time.
    const std::string umlals = ArmCodegen::emit_instr(arm_at(0x03000000, w::mull(false, true, true, 1, 0, 2, 3)), ctx);
    EXPECT_TRUE(has(umlals,
                    "    uint32_t _mw_03000000 = runtime_mul_cycles(g_cpu.R[2], 0u, 2u);\n"
                    "    _cyc_03000000 += _mw_03000000;\n"
                    "    uint64_t _p_03000000 = (uint64_t)g_cpu.R[3] * (uint64_t)g_cpu.R[2];\n"
                    "    uint64_t _acc_03000000 = ((uint64_t)g_cpu.R[1] << 32) | g_cpu.R[0];\n"
                    "    uint64_t _sum_03000000 = _acc_03000000 + _p_03000000;\n"
                    "    g_cpu.R[0] = (uint32_t)(_sum_03000000 & 0xFFFFFFFFu);\n"
                    "    g_cpu.R[1] = (uint32_t)(_sum_03000000 >> 32);\n"
                    "    { uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); if (_sum_03000000 >> 63) _c |= CPSR_N_BIT; "
                    "if (_sum_03000000 == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }\n"))
        << umlals;
    // From IWRAM the multiply cycles are added as they are; from ROM they pass through the
    // prefetch adjustment instead.
    const std::string in_rom = ArmCodegen::emit_instr(arm_at(0x08000000, w::mul(false, false, 0, 0, 1, 2)), ctx_at(0x08000000));
    EXPECT_TRUE(has(in_rom, "    _cyc_08000000 += runtime_prefetch_adjust(_mw_08000000, 0u, 0x08000000u, 0u);\n")) << in_rom;
    EXPECT_TRUE(has(ArmCodegen::emit_instr(arm_at(0x03000000, w::msr_imm(false, 1, 0x1F, 0)), ctx),
                    "    _msrv_03000000 = 0x0000001Fu;\n    runtime_msr_cpsr(_msrv_03000000, 1u);\n"));
    EXPECT_TRUE(has(ArmCodegen::emit_instr(arm_at(0x03000000, w::msr_reg(true, 8, 0)), ctx),
                    "    _msrv_03000000 = g_cpu.R[0];\n    runtime_msr_spsr(_msrv_03000000, 8u);\n"));
    EXPECT_TRUE(has(ArmCodegen::emit_instr(arm_at(0x03000000, w::mrs(true, 4)), ctx), "    g_cpu.R[4] = runtime_mrs_spsr();\n"));
}

TEST(InstructionText, BranchForms) {
    // Function names are keyed by twice the address, in 64 bits so the doubling can't overflow:
    // 0x08000400 becomes 0x10000800. A lookup with the bare address would miss.
    const std::unordered_map<uint64_t, std::string> names = {{uint64_t{0x08000400} * 2, "gf_afunc_08000400"}};
    CodegenCtx ctx = ctx_at(0x08000100);
    ctx.functions = &names;
    // ctx is captured by reference, so setting bx_may_return further down changes what later calls
    // emit.
    auto emit = [&](uint32_t at, uint32_t word) { return ArmCodegen::emit_instr(arm_at(at, word), ctx); };
    // A branch to itself loops in place, as a back-edge.
    EXPECT_TRUE(has(emit(0x08000100, w::branch(false, 0x08000100, 0x08000100)), "    goto L_08000100;\n"));
    // A goto is used for a target at or before the branch inside the block. The forward target
    // 0x120 is also within the window of 0x100 to 0x200 but is dispatched, and a target with a
    // known name becomes a direct tail call.
    EXPECT_TRUE(has(emit(0x08000110, w::branch(false, 0x08000110, 0x08000104)), "    goto L_08000104;\n"));
    EXPECT_TRUE(has(emit(0x08000110, w::branch(false, 0x08000110, 0x08000120)), "    KELVARUNE_TAIL_DISPATCH(0x08000120u);\n"));
    EXPECT_TRUE(has(emit(0x08000110, w::branch(false, 0x08000110, 0x08000400)), "    KELVARUNE_TAIL_CALL(gf_afunc_08000400);\n"));
    // The cycles so far are ticked before entering the callee and then zeroed, so the closing tick
    // can't charge them twice. If the callee comes back with a PC other than 0x114, the pushed
    // return entry is cancelled and this function leaves too.
    const std::string call = emit(0x08000110, w::branch(true, 0x08000110, 0x08000400));
    EXPECT_TRUE(has(call,
                    "    runtime_call_push_return(0x08000114u);\n"
                    "    runtime_tick(_cyc_08000110);\n"
                    "    _cyc_08000110 = 0u;\n"
                    "    gf_afunc_08000400();\n"
                    "    if (g_cpu.R[15] != 0x08000114u) { runtime_call_cancel_return(0x08000114u); return; }\n"))
        << call;
    // A bl to its own return address enters no function, so nothing is pushed and the cycles
    // aren't flushed early.
    const std::string next = emit(0x08000110, w::branch(true, 0x08000110, 0x08000114));
    EXPECT_FALSE(has(next, "runtime_call_push_return")) << next;
    EXPECT_FALSE(has(next, "_cyc_08000110 = 0u;")) << next;
    // The refill fetches two instructions, and each ARM fetch from VRAM takes one cycle more on
    // the 16-bit bus, hence 2u. Thumb code in VRAM and ARM code in IWRAM need no such addition.
    EXPECT_TRUE(has(emit(0x06000110, w::branch(false, 0x06000110, 0x06000000)), "    _cyc_06000110 += 2u;\n"));
    EXPECT_FALSE(has(ArmCodegen::emit_instr(thumb_at(0x06000110, 0xE000), ctx_at(0x06000100, true)), "_cyc_06000110 +="));
    EXPECT_FALSE(has(emit(0x03000110, w::branch(false, 0x03000110, 0x03000200)), "_cyc_03000110 +="));
    // Only bx through lr is checked as a return by default; bx_may_return extends the check to
    // other registers, shown here with r3.
    EXPECT_FALSE(has(emit(0x08000110, w::bx(3)), "runtime_call_should_return"));
    EXPECT_TRUE(has(emit(0x08000110, w::bx(14)), "runtime_call_should_return(g_cpu.R[15])"));
    ctx.bx_may_return = true;
    EXPECT_TRUE(has(emit(0x08000110, w::bx(3)), "runtime_call_should_return(g_cpu.R[15])"));
    CodegenCtx based = ctx_at(0x03000100);
    based.functions = &names;
    based.pc_base = "(_ram_base + 0u)";
    // The target is 0x03000400 - 0x03000100 = 0x300 past the base. It has no entry in names, so
    // the call goes through the dispatcher, and the refill cost is left to the runtime because the
    // region follows from the base.
    const std::string in_ram = ArmCodegen::emit_instr(arm_at(0x03000110, w::branch(true, 0x03000110, 0x03000400)), based);
    EXPECT_TRUE(has(in_ram, "_cyc_03000110 += runtime_refill_cycles(((_ram_base + 0u) + 0x00000300u), 0u);\n")) << in_ram;
    EXPECT_TRUE(has(in_ram, "    runtime_dispatch(((_ram_base + 0u) + 0x00000300u));\n")) << in_ram;
}

// One instruction of each emitter, as a whole: the text format is an outside interface.
TEST(InstructionText, RepresentativeTextsMatchTheGolden) {
    // The order of this array is the order of the golden file, so a new word shifts the text after
    // it. One entry clears the condition bits to 0 (EQ), which brings the conditional frame into
    // the sample.
    const uint32_t arm_words[] = {
        w::dp_shift_reg(0, true, 0, 1, 2, 1, 3),  w::dp_shift_reg(4, false, 0, 1, 2, 2, 3),
        w::dp_shift_reg(13, false, 0, 1, 2, 3, 3), w::dp_shift_reg(13, false, 0, 1, 2, 0, 3, 0u << 28),
        w::ldr_str_reg(true, false, true, false, true, 0, 1, 2, 1, 4), w::half(true, 3, false, true, false, 0, 1, true, 6),
        w::block(false, true, false, false, true, 13, 0x4010), w::block(true, false, true, true, true, 13, 0x8001),
        w::swp(true, 0, 1, 2), w::mull(true, true, false, 1, 0, 2, 3)};
    std::string text;
    for (uint32_t word : arm_words) text += ArmCodegen::emit_instr(arm_at(0x08000100, word), ctx_at(0x08000000)) + "\n";
    // compare_with_golden returns a description of the mismatch, so an empty string means the
    // texts agree.
    EXPECT_EQ(kvtest::compare_with_golden(text, "codegen/golden/instructions.txt"), "");
}

}  // namespace
