#pragma once
// The code generator: one decoded guest instruction to the C statements that perform it on
// g_cpu and the bus, keep R15 current for resumption, let the host take control back between
// instructions and charge the instruction's cycles. The text is compiled with the header
// runtime/overlay_runtime_arm.h, ahead of time or by self-heal.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "armv4t/arm_ir.h"

namespace armv4t {

// One per function being emitted; the function emitter owns it and updates some fields per
// range or per instruction, the generator only reads it.
struct CodegenCtx {
    // Key: guest address * 2, plus 1 for Thumb. Direct calls only while pc_base is empty.
    const std::unordered_map<uint64_t, std::string>* functions = nullptr;
    uint32_t block_start = 0;
    uint32_t block_end = 0;  // exclusive
    bool thumb = false;
    bool bx_may_return = false;
    // Run-time PC base of a native-RAM template, e.g. "(_ram_base + 16u)"; empty at a fixed address.
    std::string pc_base;
    bool live_immediate = false;
    // A native-RAM template counts runs too when it has a test that the run's instructions are
    // all still in memory: the fast form runs them with no guard of their own, as nothing in it
    // can write memory (`run_guard`, set per run; it joins the test that the run fits).
    bool guarded_runs = false;
    std::string run_guard;
    const std::unordered_set<uint32_t>* idle_backedges = nullptr;
    const std::unordered_set<uint32_t>* thumb_alu_immediate_sites = nullptr;
    const std::unordered_map<uint32_t, uint32_t>* lr_dead_calls = nullptr;
    // Inside a counted run: what the run has counted so far, which the branch ending it counts
    // together with its own cost instead of ticking.
    std::string run_total;
    // Inside a counted run's fast form: the flags that are read after the instruction before the
    // run sets them again, or that the run leaves behind. A flag-setting instruction sets only these.
    uint32_t live_flags = 0xF0000000u;
    // Inside a counted run's fast form, a store: what leaves the run for the store's one-by-one
    // form when its address or its cost would not stay in the run (counts the run so far, jumps).
    std::string run_leave;
    // Inside a counted run's fast form that is entered only with tracing off: no trace events.
    bool untraced = false;
};

struct CodegenBlock {
    std::string text;
    bool unimplemented = false;
    uint64_t count = 0;
};

class ArmCodegen {
public:
    // Throws std::invalid_argument when the context asks for a form the instruction cannot take.
    static std::string emit_instr(const Instr& ins, const CodegenCtx& ctx, bool* unimplemented = nullptr);
    static CodegenBlock emit_block(const std::vector<Instr>& instrs, const CodegenCtx& ctx);

    // An instruction that only computes on the registers and the flags: it calls nothing, reads
    // and writes no R15 and transfers no control, so between its yield test and its tick
    // nothing observes time. Code outside the BIOS only, whose yield test has no side effect
    // when it has nothing to answer for, at a fixed address or in a template with guarded runs.
    static bool is_counted(const Instr& ins, const CodegenCtx& ctx);
    // A run of such instructions whose whole cost fits short of the next event, with nothing
    // for the yield test to answer for: their effects, one count of the cycles they took, and
    // R15 after the last. Otherwise each runs with its own yield test and tick (`each`, the
    // emit_instr text in their order), so the two ways reach the same state and time.
    static std::string emit_counted_run(const std::vector<Instr>& run, const CodegenCtx& ctx, const std::string& each,
                                        const Instr* branch = nullptr);
    // A direct branch that may end such a run (`branch` above): its taken cost joins the run's
    // greatest cost, and with tracing off it counts once with the run. Loop heads that idle
    // elision watches keep their own tick.
    static bool ends_counted_run(const Instr& ins, const CodegenCtx& ctx);
    // A single store that may stand inside such a run, after its first instruction and before a
    // closing branch or a computing instruction: no R15 in it, at a fixed address outside the
    // BIOS and work RAM. In the fast form it stays only for memory that nothing else observes (work RAM,
    // palette, VRAM, OAM) at a bounded cost; elsewhere the run counts what it has and goes on
    // one by one from the store, with the CPSR exact there.
    static bool is_run_store(const Instr& ins, const CodegenCtx& ctx);
};

// Expression builders shared by the class emitters.
std::string fmt_hex32(uint32_t v);
std::string uniq_suffix(const Instr& ins);
std::string cyc_var_for(uint32_t address);
std::string pc_expr(uint32_t v, const CodegenCtx& ctx);
std::string read_reg_expr(uint32_t reg, const Instr& ins, const CodegenCtx& ctx);
std::string fetch_wait_expr(uint32_t address, bool halfword, bool sequential);
std::string cost_with_fetch(uint32_t base, uint32_t address, bool thumb, bool sequential, const CodegenCtx& ctx);
std::string prefetch_adjust_stmt(const Instr& ins, const std::string& cycles, const std::string& address,
                                 const std::string& indent, const CodegenCtx& ctx);
// The most that prefetch_adjust_stmt can add to an instruction's cycles, or empty when it adds none.
std::string prefetch_adjust_most(const Instr& ins);
std::string dynamic_refill_stmt(uint32_t address, const std::string& target, const std::string& thumb,
                                const std::string& indent);

// The leave for a fixed target outside the function: a tail call of its translation when it is
// a known function, as a direct branch does, else a tail dispatch.
std::string jump_text(uint32_t target, const CodegenCtx& ctx, const std::string& indent);

// A shift of `value` by an immediate amount as C text, and its carry-out; `result` names what
// receives the value, which the carry of ROR reads back.
struct ShiftText {
    std::string value;
    std::string carry;
};
ShiftText immediate_shift_text(ShiftType type, uint32_t amount, const std::string& value, const std::string& result);

}  // namespace armv4t
