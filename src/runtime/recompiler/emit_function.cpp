/*
 * Turns one guest function into the text of a C function body. emit merges the function's blocks
 * into ranges, lets an Analyzer walk them for labels, idle loops, returns and calls with a dead
 * link register, then has a Writer put out the entry code and each range, grouping neighbouring
 * instructions into counted runs where the code generator allows it. The Writer keeps references
 * to the Code and the Analysis, so both must outlive it. Its ctx_ is shared state, which must be
 * set for an instruction before the generator is asked about it.
 */
#include "runtime/recompiler/emit_function.h"

#include <algorithm>
#include <vector>

#include "armv4t/codegen/codegen.h"
#include "base/text_format.h"
#include "armv4t/instr_shapes.h"
#include "runtime/recompiler/image_decode.h"

namespace kelvarune {
namespace {

using namespace armv4t::shapes;
using armv4t::Instr;
using armv4t::IrOp;

// Guest addresses from start up to but not including end.
struct Range {
    uint32_t start;
    uint32_t end;
};

// The function's blocks and its main range, sorted and merged where they touch or overlap.
std::vector<Range> merged_ranges(const Function& f) {
    std::vector<Range> all;
    for (const FunctionBlock& b : f.blocks) all.push_back({b.start, b.end});
    all.push_back({f.entry, f.end});
    std::stable_sort(all.begin(), all.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> merged;
    for (const Range& r : all) {
        // Touching ranges join too: 0x100-0x110 and 0x110-0x118 become 0x100-0x118, so no
        // fall-through jump is written between them. max keeps the longer end when one range lies
        // inside another.
        if (!merged.empty() && r.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// The code being emitted, as the image holds it.
struct Code {
    const Function& function;
    const uint8_t* image;
    uint64_t size;
    uint32_t base;
    bool thumb;
    uint32_t step;
    // Image address of the code at function.entry. It differs from the entry when the code is
    // stored in one place and runs in another.
    uint32_t source;

    // Works below the entry as well, since the unsigned difference wraps and wraps back. With
    // entry 0x03000000 and source 0x08010000, guest 0x03000010 gives 0x08010010.
    uint32_t image_address(uint32_t guest) const { return source + (guest - function.entry); }
    bool read(uint32_t guest, Instr& out) const {
        return decode_image_at(image, size, base, image_address(guest), thumb, guest, out);
    }
    // The raw instruction bits, little-endian. The address must be one that read has accepted, as
    // the pointer is formed without a range test of its own.
    uint32_t word(uint32_t guest) const {
        const uint8_t* p = image + (image_address(guest) - base);
        return thumb ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                     : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
};

// What step needs of the preceding instruction to recognise a pop followed by bx. valid stays
// false where nothing came before.
struct Previous {
    bool valid = false;
    uint16_t op = 0;
    uint8_t base = 0;
    uint8_t writeback = 0;
    uint8_t load = 0;
    uint16_t list = 0;
};

Previous previous_of(const Instr& ins) {
    return {true, ins.op, ins.block.rn, ins.block.writeback, ins.block.load, ins.block.rlist};
}

struct Analysis {
    // Targets that need a C label: those of branches to themselves or backwards within a range,
    // and of dead-link calls backwards within it.
    std::unordered_set<uint32_t> labels;
    // Loop-closing branches with no barrier between their target and themselves.
    std::unordered_set<uint32_t> idle;
    std::unordered_set<uint32_t> returns;
    // Call site to target, for calls whose target overwrites the link register before reading it.
    std::unordered_map<uint32_t, uint32_t> lr_dead;
};

// Goes through each range in address order without following branches, so lr_ and barrier_
// describe the straight line of code up to the current instruction. run moves the result out, so
// an Analyzer serves for one run.
class Analyzer {
public:
    Analyzer(const Code& code, bool native_ram) : code_(code), native_(native_ram) {}

    Analysis run(const std::vector<Range>& ranges);

private:
    void walk(const Range& r, Previous prev);
    void step(const Instr& ins, const Range& r, const Previous& prev);
    bool call_analysis(const Instr& ins, const Range& r);
    void note_call(uint32_t site, uint32_t target, const Range& r);
    void track_link_copies(const Instr& ins);
    bool is_barrier(const Instr& ins) const;

    const Code& code_;
    bool native_;
    Analysis out_;
    // lr_[r] is true while register r is known to hold the return address.
    bool lr_[16] = {};
    uint32_t barrier_ = 0;
};

Analysis Analyzer::run(const std::vector<Range>& ranges) {
    Previous before;
    Instr ins;
    const uint32_t entry = code_.function.entry;
    // Looks at the instruction just before the entry, so that a bx at the entry itself can be
    // paired with a pop ahead of it. The source test keeps the subtraction from wrapping below
    // zero.
    if (!native_ && code_.source >= code_.step &&
        decode_image_at(code_.image, code_.size, code_.base, code_.source - code_.step, code_.thumb, entry - code_.step, ins))
        before = previous_of(ins);
    for (size_t i = 0; i < ranges.size(); ++i) walk(ranges[i], i == 0 && ranges[i].start == entry ? before : Previous{});
    return std::move(out_);
}

void Analyzer::walk(const Range& r, Previous prev) {
    std::fill(std::begin(lr_), std::end(lr_), false);
    // r14 is the link register, taken to hold the return address where a range begins.
    lr_[14] = true;
    // One below the start, so that a loop back to the range's first instruction still passes the
    // barrier_ < target test in step.
    barrier_ = r.start - 1;
    Instr ins;
    // Ends at the first address that can't be decoded, the same place where Writer::range stops
    // reading.
    for (uint32_t p = r.start; p < r.end && code_.read(p, ins); p += code_.step) {
        step(ins, r, prev);
        prev = previous_of(ins);
    }
}

bool in_range_below(uint32_t target, const Range& r, uint32_t p) { return target >= r.start && target < r.end && target < p; }

void Analyzer::note_call(uint32_t site, uint32_t target, const Range& r) {
    if (!link_register_dead_at(code_.image, code_.size, code_.base, target, code_.thumb)) return;
    out_.lr_dead[site] = target;
    if (in_range_below(target, r, site)) out_.labels.insert(target);
}

// Answers true when the instruction was a call of the next instruction, which skips the rest.
bool Analyzer::call_analysis(const Instr& ins, const Range& r) {
    const uint32_t p = ins.addr;
    if (is_op(ins, IrOp::Bl)) {
        // A call of the next instruction goes nowhere new and only loads the link register, which
        // then no longer holds the return address. The rest of step is skipped, so the barrier is
        // set here.
        if (ins.target == p + code_.step) {
            lr_[14] = false;
            barrier_ = p;
            return true;
        }
        note_call(p, ins.target, r);
    } else if (is_op(ins, IrOp::BlLo)) {
        // A Thumb call is two halfwords, and the target needs both; a second half without its
        // first is passed over. With hi.target 0x08001004 and imm 0x20 the call goes to
        // 0x08001024.
        Instr hi;
        if (!decode_image_instr(code_.image, code_.size, code_.base, p - 2, true, hi) || !is_op(hi, IrOp::BlHi))
            return false;
        const uint32_t target = (hi.target + ins.imm) & ~1u;
        if (target != p + code_.step) note_call(p, target, r);
    }
    return false;
}

void Analyzer::track_link_copies(const Instr& ins) {
    // A move passes the mark on: after mov r3, lr a bx r3 counts as a return. A conditional move
    // clears it, as the register may then hold either value.
    if (is_plain_move(ins)) {
        lr_[ins.rd & 15] = is_always(ins) && lr_[ins.op2.rm & 15];
        return;
    }
    if (writes_rd(ins)) lr_[ins.rd & 15] = false;
    // A long multiply writes two registers, here rd and rn.
    if (is_long_multiply(ins)) lr_[ins.rd & 15] = lr_[ins.rn & 15] = false;
    if (is_op(ins, IrOp::Ldm) && ins.block.load) {
        for (int r = 0; r < 16; ++r) {
            if (ins.block.rlist & (1u << r)) lr_[r] = false;
        }
    }
    // After a call the link register holds the address behind that call, not the one this function
    // returns to.
    if (is_op(ins, IrOp::Bl) || is_op(ins, IrOp::BlHi) || is_op(ins, IrOp::BlLo)) lr_[14] = false;
}

// Instructions that keep a loop from counting as idle: those that write memory, divert control or
// act on processor state.
bool Analyzer::is_barrier(const Instr& ins) const {
    if (is_op(ins, IrOp::Und) || is_branch_op(ins.op)) return true;
    if (is_store(ins) || is_block_transfer(ins.op) || is_swap(ins.op)) return true;
    if (is_op(ins, IrOp::Swi) || is_op(ins, IrOp::Msr)) return true;
    return (writes_rd(ins) && ins.rd == 15) || (is_long_multiply(ins) && (ins.rd == 15 || ins.rn == 15));
}

void Analyzer::step(const Instr& ins, const Range& r, const Previous& prev) {
    const uint32_t p = ins.addr;
    // A branch to itself is a loop back-edge too: the smallest wait there is.
    if (is_op(ins, IrOp::B) && (in_range_below(ins.target, r, p) || ins.target == p)) {
        out_.labels.insert(ins.target);
        // The last barrier lies before the loop's head, so the loop holds none. For a branch at
        // 0x106 to 0x100, a barrier at 0x0FC allows this and one at 0x102 doesn't. The test must
        // come before barrier_ is updated at the end of step, or the branch could rule itself out.
        if (barrier_ < ins.target) out_.idle.insert(p);
    }
    // The call checks look up guest addresses directly in the image, which fits only code that
    // runs where it is stored.
    const bool analysed = !native_ && code_.source == code_.function.entry;
    if (analysed && call_analysis(ins, r)) return;
    if (is_op(ins, IrOp::Bx) && ins.rm <= 15) {
        // pop {r3} followed by bx r3 is a return as well. It has to be found through prev, because
        // the load has just cleared lr_[3].
        const bool popped = prev.valid && prev.op == static_cast<uint16_t>(IrOp::Ldm) && prev.load && prev.base == 13 &&
                            prev.writeback && (prev.list & (1u << ins.rm));
        if (popped || lr_[ins.rm]) out_.returns.insert(p);
    }
    track_link_copies(ins);
    if (is_barrier(ins)) barrier_ = p;
}

// Whether a mod entry address may belong to a template with this entry. An entry in RAM accepts
// addresses starting 0x02 or 0x03. Other entries accept just the first 8 KiB of a 32 MiB cartridge
// window: 0x08001FFE passes, 0x08002000 and 0x09000000 don't.
bool native_entry_region(uint32_t entry, uint32_t address) {
    if (entry >= 0x02000000u && entry <= 0x03FFFFFFu) return (address >> 24) == 0x02 || (address >> 24) == 0x03;
    return (address >> 24) >= 0x08 && (address >> 24) <= 0x0D && (address & 0x01FFE000u) == 0;
}

class Writer {
public:
    Writer(const Code& code, const Analysis& a, const std::unordered_map<uint64_t, std::string>& names,
           const std::unordered_set<uint32_t>* sites, const std::unordered_set<uint64_t>* mod_keys, bool native)
        : code_(code), analysis_(a), mod_keys_(mod_keys), native_(native) {
        ctx_.functions = &names;
        ctx_.thumb = code.thumb;
        // Null for a template, so none of its back-edges is offered to the generator as idle.
        ctx_.idle_backedges = native ? nullptr : &analysis_.idle;
        ctx_.thumb_alu_immediate_sites = sites;
        ctx_.lr_dead_calls = &analysis_.lr_dead;
        resume_.insert(code.function.resume_points.begin(), code.function.resume_points.end());
    }

    std::string write(const std::vector<Range>& ranges);

private:
    uint32_t entry() const { return code_.function.entry; }
    uint32_t thumb_flag() const { return code_.thumb ? 1u : 0u; }
    void native_mod_switch();
    void resume_switch();
    void entry_hooks();
    void range(const Range& r);
    void instruction(const Instr& ins);
    void label(uint32_t p, std::string& out, bool needed = false) const;
    void set_instruction_context(const Instr& ins);
    bool counted(const Instr& ins);
    bool run_store(const Instr& ins);
    void instruction_text(const Instr& ins, bool scoped, std::string& out);
    bool closes_run(const Instr& ins);
    void counted_run(const std::vector<Instr>& run, const Instr* branch);
    void guard(const Instr& ins, bool masked, std::string& out) const;
    std::string run_guard(const std::vector<Instr>& run, const Instr* branch) const;

    const Code& code_;
    const Analysis& analysis_;
    const std::unordered_set<uint64_t>* mod_keys_;
    bool native_;
    armv4t::CodegenCtx ctx_;
    std::unordered_set<uint32_t> resume_;
    std::string out_;
};

std::string Writer::write(const std::vector<Range>& ranges) {
    if (native_) {
        uint32_t end = entry();
        for (const Range& r : ranges) end = std::max(end, r.end);
        // _ram_base and _code are set before any switch is written, since a resume jump would
        // otherwise pass over them and the guards would read values never set.
        out_ += "    const uint32_t _ram_base = g_runtime_native_ram_base;\n";
        appendf(out_, "    const uint8_t* const _code = kelvarune_template_code(_ram_base, %uu);\n", end - entry());
        ctx_.guarded_runs = true;
    }
    // The order matters: the mod switch reads g_runtime_resume_pc, the resume switch clears it,
    // and a resume jump passes over the entry hooks, so going back into the middle of a function
    // doesn't run them.
    if (native_ && mod_keys_) native_mod_switch();
    if (!code_.function.resume_points.empty()) resume_switch();
    entry_hooks();
    ctx_.block_start = entry();
    ctx_.block_end = code_.function.end;
    for (const Range& r : ranges) range(r);
    return std::move(out_);
}

void Writer::native_mod_switch() {
    std::vector<uint32_t> addresses;
    for (uint64_t key : *mod_keys_) {
        // A key is the address times two plus the Thumb bit: 0x10000001 stands for Thumb code at
        // 0x08000000.
        const auto address = static_cast<uint32_t>(key / 2);
        if ((key & 1u) == thumb_flag() && native_entry_region(entry(), address)) addresses.push_back(address);
    }
    if (addresses.empty()) return;
    // The set has no fixed order; sorting gives the same text for the same keys.
    std::sort(addresses.begin(), addresses.end());
    // The resume address becomes an offset from the entry, moved to the RAM base: with entry
    // 0x08000000, resuming at 0x08000010 asks about _ram_base + 0x10. Zero means a start at the
    // entry.
    appendf(out_,
            "    const uint32_t _native_entry = _ram_base + (g_runtime_resume_pc ? g_runtime_resume_pc - 0x%08Xu : 0u);\n"
            "    switch (_native_entry) {\n",
            entry());
    for (uint32_t a : addresses) appendf(out_, "    case 0x%08Xu:\n", a);
    appendf(out_,
            "        if (gba_mod_function_entry(_native_entry, %uu, &g_cpu)) {\n"
            "            g_runtime_resume_pc = 0u; return;\n"
            "        }\n"
            "        break;\n"
            "    default: break;\n"
            "    }\n",
            thumb_flag());
}

void Writer::resume_switch() {
    out_ += "    if (g_runtime_resume_pc) {\n";
    // Cleared before the jump, so that a later call isn't taken for a resume. An address without a
    // case goes on to the start of the function.
    out_ += "        uint32_t _resume = g_runtime_resume_pc; g_runtime_resume_pc = 0u;\n";
    out_ += "        switch (_resume) {\n";
    for (uint32_t p : code_.function.resume_points) appendf(out_, "        case 0x%08Xu: goto L_%08X;\n", p, p);
    out_ += "        default: break;\n";
    out_ += "        }\n    }\n";
}

void Writer::entry_hooks() {
    // A template's mod test is written by native_mod_switch, so just the entry hook is left, told
    // the address the code really runs at.
    if (native_) {
        out_ += "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(_ram_base);\n";
        return;
    }
    const uint64_t key = uint64_t{entry()} * 2 + thumb_flag();
    // Without a key set each body carries the test, skipped at run time while the active count is
    // zero. With one, only the listed functions carry it, and without the count.
    if (!mod_keys_)
        appendf(out_, "    if (*g_runtime_mod_hooks_active && gba_mod_function_entry(0x%08Xu, %uu, &g_cpu)) return;\n",
                entry(), thumb_flag());
    else if (mod_keys_->count(key))
        appendf(out_, "    if (gba_mod_function_entry(0x%08Xu, %uu, &g_cpu)) return;\n", entry(), thumb_flag());
    appendf(out_, "    if (g_runtime_fn_entry_hook) g_runtime_fn_entry_hook(0x%08Xu);\n", entry());
}

void Writer::range(const Range& r) {
    ctx_.block_start = r.start;
    ctx_.block_end = r.end;
    // A range below the entry gives a wrapped offset, which the emitted 32-bit addition wraps
    // back.
    if (native_) ctx_.pc_base = "(_ram_base + " + std::to_string(r.start - entry()) + "u)";
    std::vector<Instr> list;
    Instr ins;
    for (uint32_t p = r.start; p < r.end && code_.read(p, ins); p += code_.step) list.push_back(ins);
    for (size_t i = 0; i < list.size();) {
        // A run stops before a branch target, so that a loop's head starts one.
        // A store joins a run after its first instruction.
        size_t j = i;
        // The first instruction is exempt from the label test, as its label is written ahead of
        // the whole run.
        while (j < list.size() && (counted(list[j]) || (j > i && run_store(list[j]))) &&
               (j == i || !analysis_.labels.count(list[j].addr)))
            ++j;
        // A branch right after the run closes it, unless a branch goes to it.
        const bool closed = j > i && j < list.size() && !analysis_.labels.count(list[j].addr) && closes_run(list[j]);
        // Without one, the run goes on one by one from its trailing stores.
        while (!closed && j > i + 1 && is_store(list[j - 1])) --j;
        // add, str, str without a closing branch shrinks to the add alone, written singly, and the
        // stores follow in later passes. The trimming also keeps the label after each store, which
        // counted_run needs, inside the run's text. With a closing branch one counted instruction
        // is enough.
        if (j - i >= 2 || closed) {
            counted_run(std::vector<Instr>(list.begin() + static_cast<std::ptrdiff_t>(i),
                                           list.begin() + static_cast<std::ptrdiff_t>(j)),
                        closed ? &list[j] : nullptr);
            i = closed ? j + 1 : j;
        } else {
            instruction(list[i]);
            ++i;
        }
    }
    if (native_) {
        appendf(out_, "    g_cpu.R[15] = _ram_base + %uu;\n    KELVARUNE_TAIL_DISPATCH(_ram_base + %uu);\n", r.end - entry(),
                r.end - entry());
    } else {
        appendf(out_, "    /* fall-through to 0x%08X */\n    g_cpu.R[15] = 0x%08Xu;\n", r.end, r.end);
        out_ += armv4t::jump_text(r.end, ctx_, "    ");
    }
}

// On a mismatch the template leaves for this instruction's own address before any of its effects.
// The masked form leaves the low 12 bits out of the comparison, so a change of those bits alone is
// no mismatch.
void Writer::guard(const Instr& ins, bool masked, std::string& out) const {
    const uint32_t n = ins.addr - entry();
    if (masked) {
        appendf(out, "    if (!runtime_native_ram_instruction_matches_masked(_ram_base + %uu, 0x%08Xu, %uu, 0xFFFFF000u)) {\n",
                n, code_.word(ins.addr), code_.step);
    } else {
        appendf(out, "    if (!runtime_native_ram_instruction_matches(_ram_base + %uu, 0x%08Xu, %uu)) {\n", n,
                code_.word(ins.addr), code_.step);
    }
    appendf(out, "        g_cpu.R[15] = _ram_base + %uu;\n        KELVARUNE_TAIL_DISPATCH(_ram_base + %uu);\n    }\n", n, n);
}

// needed is for the exits of a counted run, which the analysis knows nothing of.
void Writer::label(uint32_t p, std::string& out, bool needed) const {
    if (needed || analysis_.labels.count(p) || resume_.count(p)) appendf(out, "L_%08X:\n", p);
}

// Sets ctx_ before asking the generator, as counted and run_store do, and leaves it on that
// instruction.
bool Writer::closes_run(const Instr& ins) {
    set_instruction_context(ins);
    return armv4t::ArmCodegen::ends_counted_run(ins, ctx_);
}

void Writer::set_instruction_context(const Instr& ins) {
    ctx_.bx_may_return = native_ || analysis_.returns.count(ins.addr) != 0;
    ctx_.live_immediate = native_ && takes_live_immediate(ins);
}

bool Writer::counted(const Instr& ins) {
    set_instruction_context(ins);
    return armv4t::ArmCodegen::is_counted(ins, ctx_);
}

bool Writer::run_store(const Instr& ins) {
    set_instruction_context(ins);
    return armv4t::ArmCodegen::is_run_store(ins, ctx_);
}

// The caller writes the label outside the braces and the guard comes first inside them, so a jump
// to the label passes the guard and doesn't land within a scope.
void Writer::instruction_text(const Instr& ins, bool scoped, std::string& out) {
    appendf(out, "    /* %08X  %s */\n", ins.addr, armv4t::format_ir(ins).c_str());
    set_instruction_context(ins);
    if (scoped) out += "    {\n";
    if (native_) guard(ins, ctx_.live_immediate, out);
    out += armv4t::ArmCodegen::emit_instr(ins, ctx_);
    if (scoped) out += "    }\n";
}

void Writer::instruction(const Instr& ins) {
    label(ins.addr, out_);
    // With resume points, the switch at the top jumps over earlier instructions, so each gets a
    // block for its locals.
    instruction_text(ins, !code_.function.resume_points.empty(), out_);
}

// The run's one-by-one form holds the labels of its later instructions; a jump to one of them
// goes on one by one to the run's end. Each instruction there is scoped, as a jump may pass it.
void Writer::counted_run(const std::vector<Instr>& run, const Instr* branch) {
    // Stands before the fast form, so that a loop back to it can take the fast form again. It is
    // left out of the one-by-one text, where it would be a duplicate.
    label(run.front().addr, out_);
    appendf(out_, "    /* %08X-%08X counted together when they fit */\n", run.front().addr,
            branch ? branch->addr : run.back().addr);
    // A store leaves the fast form for its own label, or for the next one after it.
    std::unordered_set<uint32_t> exits;
    for (const Instr& ins : run) {
        if (is_store(ins)) exits.insert({ins.addr, ins.addr + code_.step});
    }
    std::string each;
    for (const Instr& ins : run) {
        if (&ins != &run.front()) label(ins.addr, each, exits.count(ins.addr) != 0);
        instruction_text(ins, true, each);
    }
    if (branch) {
        label(branch->addr, each, exits.count(branch->addr) != 0);
        instruction_text(*branch, true, each);
    }
    // instruction_text has left ctx_ on the last instruction written, so a run without a branch
    // must be set back to its first.
    set_instruction_context(branch ? *branch : run.front());
    if (native_) ctx_.run_guard = run_guard(run, branch);
    out_ += armv4t::ArmCodegen::emit_counted_run(run, ctx_, each, branch);
    ctx_.run_guard.clear();
}

// Every instruction of a template's run, and the branch closing it, still in memory, on the span
// taken at entry: checked once before the fast form, in which nothing can write memory (no
// store, no call, no tick that could run a device or an interrupt), each instruction's own guard
// would answer the same. A loop whose branch closes the run checks again at every pass.
std::string Writer::run_guard(const std::vector<Instr>& run, const Instr* branch) const {
    // A null _code fails the chain at once, before an offset from it is used.
    std::string out = "_code";
    auto add = [&](const Instr& ins) {
        appendf(out, " && kelvarune_template_code_is(_code + %uu, 0x%08Xu, %uu, 0x%08Xu)", ins.addr - entry(),
                code_.word(ins.addr), code_.step, takes_live_immediate(ins) ? 0xFFFFF000u : 0xFFFFFFFFu);
    };
    for (const Instr& ins : run) add(ins);
    if (branch) add(*branch);
    return out;
}

std::string emit(const Function& function, const uint8_t* image, uint64_t image_size, uint32_t image_base,
                 const std::unordered_map<uint64_t, std::string>& names, const std::unordered_set<uint32_t>* sites,
                 const std::unordered_set<uint64_t>* mod_keys, bool native_ram) {
    const bool thumb = function.mode == CpuMode::Thumb;
    // A source of zero means that the code is stored where it runs.
    const Code code{function, image, image_size, image_base, thumb, thumb ? 2u : 4u,
                    function.source ? function.source : function.entry};
    const std::vector<Range> ranges = merged_ranges(function);
    const Analysis analysis = Analyzer(code, native_ram).run(ranges);
    return Writer(code, analysis, names, sites, mod_keys, native_ram).write(ranges);
}

}  // namespace

std::string emit_function_body_str(const Function& function, const uint8_t* image, uint64_t image_size,
                                   uint32_t image_base, const std::unordered_map<uint64_t, std::string>& names,
                                   const std::unordered_set<uint32_t>* thumb_alu_sites,
                                   const std::unordered_set<uint64_t>* mod_entry_keys, bool native_ram) {
    return emit(function, image, image_size, image_base, names, thumb_alu_sites, mod_entry_keys, native_ram);
}

void emit_function_body(std::FILE* out, const Function& function, const uint8_t* image, uint64_t image_size,
                        uint32_t image_base, const std::unordered_map<uint64_t, std::string>& names,
                        const std::unordered_set<uint32_t>* thumb_alu_sites,
                        const std::unordered_set<uint64_t>* mod_entry_keys) {
    // The text is complete before anything is written, so an exception from the code generator
    // leaves `out` untouched.
    const std::string text = emit(function, image, image_size, image_base, names, thumb_alu_sites, mod_entry_keys, false);
    std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace kelvarune
