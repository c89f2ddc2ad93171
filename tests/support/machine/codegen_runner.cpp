/*
 * Checks emitted C code against the interpreter. Each case becomes one C function, all of them are
 * compiled into a single object, and every case then runs twice from the same prepared state, once
 * interpreted and once as compiled code. A snapshot of registers, memory and cycles is taken after
 * each run, and differences are turned into a text report. Calls leaving the compiled code go to
 * recorders that note them and mostly return at once. Both sides work on the same global CPU, bus
 * and call record, so runs must follow one another, each after its own preparation.
 */
#include "support/machine/codegen_runner.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"
#include "runtime/core/cpu/arm_cpu_bridge.h"
#include "runtime/core/dispatch/call_return_stack.h"
#include "gba/gba_waitstates.h"
#include "runtime/core/runtime_bus_bridge.h"
#include "runtime/core/dispatch/runtime_dispatch.h"
#include "runtime/core/runtime_idle.h"
// Must be defined before the overlay header below is read; the direct prelude sets it in the same
// way for the compiled source.
#define KELVARUNE_DIRECT_RUNTIME 1
#include "runtime/overlay_runtime_arm.h"
#include "runtime/selfheal/overlay_emit.h"

using kelvarune::g_machine;

namespace kvtest {

namespace {

constexpr uint32_t kNoSwi = 0xFFFFFFFFu;
// Captures take only this first part of EWRAM, so data a case wants compared there has to lie in
// it.
constexpr size_t kEwramCompared = 0x10000;
constexpr uint32_t kRomSize = 0x10000;
// Ends the interpretation of a case that loops within its own code.
constexpr int kMaxSteps = 256;
constexpr size_t kReportedCases = 6;

// Filled by the recorders below and emptied by prepare, so it describes the latest run alone.
EmittedCalls g_calls;

uint32_t size_of(const armv4t::Instr& ins) { return ins.thumb ? 2u : 4u; }

std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

}  // namespace

EmittedCalls& emitted_calls() { return g_calls; }

}  // namespace kvtest

// Reached by name from the direct form and through the table from the overlay form.
extern "C" {

// Records the target with the Thumb state in bit 0: 0x08000100 in Thumb state is noted as
// 0x08000101. The call goes on to the real dispatcher only when forwarding is on and a static
// entry exists for that state; otherwise 0 is returned and no target code runs.
uintptr_t kvtest_dispatch(uint32_t target) {
    auto& calls = kvtest::emitted_calls();
    calls.dispatched.push_back(target | ((g_cpu.cpsr & CPSR_T_BIT) ? 1u : 0u));
    const int thumb = (g_cpu.cpsr & CPSR_T_BIT) ? 1 : 0;
    return calls.forward && runtime_has_static_entry(target, thumb) ? runtime_dispatch(target) : 0;
}

uintptr_t kvtest_dispatch_x(uint32_t target) {
    // Bit 0 of the target selects the state. CPSR has to change before the call, since
    // kvtest_dispatch takes the state from there and expects an address without that bit.
    g_cpu.cpsr = (target & 1u) ? (g_cpu.cpsr | CPSR_T_BIT) : (g_cpu.cpsr & ~CPSR_T_BIT);
    return kvtest_dispatch(target & ~1u);
}

// The direct form's tail transfers and the table's dispatches, recorded as the dispatches they are.
void kvtest_tail_dispatch(uint32_t target) { kvtest_dispatch(target); }
void kvtest_tail_dispatch_x(uint32_t target) { kvtest_dispatch_x(target); }

// Only the number is recorded; no BIOS routine runs, and the compiled code gets 0 back.
uintptr_t kvtest_swi(uint32_t number) {
    kvtest::emitted_calls().swis.push_back(number);
    return 0;
}

// The cycles still reach the runtime, whose counter capture reads; the recorded list serves to
// find the largest single tick.
void kvtest_tick(uint32_t cycles) {
    kvtest::emitted_calls().ticks.push_back(cycles);
    runtime_tick(cycles);
}

}  // extern "C"

namespace kvtest {

namespace {

// The runtime's own table, with the calls the tests record routed through their recorders.
GbaOverlayCallbacks make_callbacks() {
    // Works on a copy, so the runtime's own table stays unchanged and the slots not replaced here
    // keep its functions.
    GbaOverlayCallbacks t = *kelvarune::overlay_runtime_callbacks();
    t.dispatch = kvtest_tail_dispatch;
    t.dispatch_with_exchange = kvtest_tail_dispatch_x;
    t.tick = kvtest_tick;
    t.swi = kvtest_swi;
    return t;
}

// Static, because the loaded objects keep its address from kv_init on.
const GbaOverlayCallbacks g_table = make_callbacks();

// Names the direct form reaches without a table slot; listed so that the linker keeps them in
// the test executable, which exports them to the loaded objects.
[[maybe_unused]] const void* const kKeepForDirectForm[] = {
    reinterpret_cast<const void*>(&runtime_native_ram_instruction_matches),
    reinterpret_cast<const void*>(&runtime_native_ram_instruction_matches_masked),
    reinterpret_cast<const void*>(&runtime_native_arm_immediate), &g_runtime_resume_pc};

// In this form the object holds its table pointer in g_ovl, which is null until kv_init runs. C
// linkage keeps the function names plain, so that they can be looked up by name.
const char* const kOverlayPrelude =
    "#include \"overlay_runtime_arm.h\"\n"
    "#ifdef __cplusplus\n"
    "#define KV_C extern \"C\"\n"
    "#else\n"
    "#define KV_C\n"
    "#endif\n"
    "const GbaOverlayCallbacks* g_ovl = 0;\n"
    "KV_C void kv_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }\n"
    "#define KV_FN(name) KV_C void name(void)\n";

// The redirecting macros follow the include, so the header's own declarations keep their names
// while calls in the case bodies reach the recorders.
const char* const kDirectPrelude =
    "#define KELVARUNE_DIRECT_RUNTIME 1\n"
    "#include \"overlay_runtime_arm.h\"\n"
    "#ifdef __cplusplus\n"
    "#define KV_C extern \"C\"\n"
    "#else\n"
    "#define KV_C\n"
    "#endif\n"
    "KV_C uintptr_t kvtest_dispatch(uint32_t target);\n"
    "KV_C uintptr_t kvtest_dispatch_x(uint32_t target);\n"
    "KV_C void kvtest_tail_dispatch(uint32_t target);\n"
    "KV_C void kvtest_tail_dispatch_x(uint32_t target);\n"
    "KV_C uintptr_t kvtest_swi(uint32_t number);\n"
    "KV_C void kvtest_tick(uint32_t cycles);\n"
    "#define runtime_dispatch kvtest_dispatch\n"
    "#define runtime_dispatch_with_exchange kvtest_dispatch_x\n"
    "#define runtime_tail_dispatch kvtest_tail_dispatch\n"
    "#define runtime_tail_dispatch_with_exchange kvtest_tail_dispatch_x\n"
    "#define runtime_swi kvtest_swi\n"
    "#define runtime_tick kvtest_tick\n"
    "#define KV_FN(name) KV_C void name(void)\n";

// The bytes run 03, 0A, 11, 18 and so on. As 7 is odd, all 256 values occur before the pattern
// repeats, so a byte load from a slightly wrong address yields a different value.
std::vector<uint8_t> pattern_rom() {
    std::vector<uint8_t> rom(kRomSize);
    for (uint32_t i = 0; i < kRomSize; ++i) rom[i] = static_cast<uint8_t>(i * 7 + 3);
    return rom;
}

// The state must match as well as the address. A null result means that execution has left the
// case, which is how interpret finds its end.
const armv4t::Instr* instr_at(const CodegenCase& c, uint32_t pc, bool thumb) {
    for (const armv4t::Instr& ins : c.code) {
        if (ins.addr == pc && (ins.thumb != 0) == thumb) return &ins;
    }
    return nullptr;
}

// The case must hold at least one instruction. block_end is the address just past the last one: a
// Thumb instruction at 0x08000010 gives 0x08000012.
armv4t::CodegenCtx ctx_for(const CodegenCase& c) {
    armv4t::CodegenCtx ctx;
    const armv4t::Instr& last = c.code.back();
    ctx.block_start = c.code.front().addr;
    ctx.block_end = last.addr + size_of(last);
    ctx.thumb = c.code.front().thumb != 0;
    ctx.bx_may_return = c.bx_may_return;
    return ctx;
}

void row(std::ostringstream& out, const std::string& name, uint64_t a, uint64_t b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "  %-10s %08llX  %08llX%s\n", name.c_str(), static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b), a != b ? "  *" : "");
    out << buf;
}

// Banked copies only where they differ, to keep a report short.
void bank_rows(std::ostringstream& out, const char* name, const uint32_t* a, const uint32_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) row(out, std::string(name) + "[" + std::to_string(i) + "]", a[i], b[i]);
    }
}

// Reports the first differing byte only, or an empty string when the common length is equal.
std::string first_memory_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t base) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "  memory at %08X: %02X  %02X  *\n", static_cast<unsigned>(base + i), a[i], b[i]);
            return buf;
        }
    }
    return "";
}

// Compares the whole structure bytewise, so a difference counts whether or not the report has a
// row for it. This needs both sides to start from a zeroed or copied state, as prepare provides.
bool same_cpu(const ArmCpuState& a, const ArmCpuState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::string case_body(const CodegenCase& c) {
    const armv4t::CodegenCtx ctx = ctx_for(c);
    std::string body;
    for (const armv4t::Instr& ins : c.code) {
        body += "L_" + hex8(ins.addr) + ":\n";
        body += "    /* " + hex8(ins.addr) + "  " + armv4t::format_ir(ins) + " */\n";
        body += armv4t::ArmCodegen::emit_instr(ins, ctx);
    }
    // Reached when the code runs off its end. R15 gets the address after the last instruction,
    // where the interpreter also stands when it finds nothing more to run.
    body += "    g_cpu.R[15] = " + armv4t::fmt_hex32(ctx.block_end) + ";\n";
    body += "    KELVARUNE_TAIL_DISPATCH(" + armv4t::fmt_hex32(ctx.block_end) + ");\n";
    return body;
}

// Chooses the overlay form for Tcc and the direct form for the other compilers.
CodegenRunner::CodegenRunner(CCompiler compiler)
    : CodegenRunner(compiler, compiler == CCompiler::Tcc ? HeaderForm::Overlay : HeaderForm::Direct) {}

CodegenRunner::CodegenRunner(CCompiler compiler, HeaderForm form) : compiler_(compiler), form_(form), rom_(pattern_rom()) {
    machine_.load(rom_);
}

CodegenRunner::~CodegenRunner() = default;

void CodegenRunner::load_rom(std::vector<uint8_t> rom) {
    rom_ = std::move(rom);
    machine_.load(rom_);
}

// Returns an empty string on success and the error text otherwise.
std::string CodegenRunner::build(const std::vector<std::pair<std::string, std::string>>& functions) {
    std::string source = form_ == HeaderForm::Overlay ? kOverlayPrelude : kDirectPrelude;
    for (const auto& [name, body] : functions) {
        // All functions are declared ahead of the bodies, so that they can call each other in any
        // order.
        source += "KV_FN(" + name + ");\n";
    }
    for (const auto& [name, body] : functions) source += "KV_FN(" + name + ") {\n" + body + "}\n";
    object_ = CompiledObject::build(compiler_, source, dir_);
    if (!object_->ok()) return object_->error();
    if (form_ == HeaderForm::Overlay) {
        // The table has to be handed over before any function of the object runs; the direct form
        // reaches its functions by name and needs no such step.
        auto init = reinterpret_cast<void (*)(const GbaOverlayCallbacks*)>(object_->symbol("kv_init"));
        if (!init) return "no kv_init in the built object";
        init(&g_table);
    }
    return "";
}

// Null before the first build; afterwards names are looked up in the latest object.
CodegenRunner::Fn CodegenRunner::function(const std::string& name) const {
    return object_ ? reinterpret_cast<Fn>(object_->symbol(name)) : nullptr;
}

// Puts both sides in the same starting state. g_cpu is cleared before the setup writes, since they
// pass through the bridge, and receives the case's registers last, so that setup works with a
// neutral CPU and leaves the start state untouched.
void CodegenRunner::prepare(const CodegenCase& c) {
    gba::GbaBus& bus = machine_.bus();
    std::memset(bus.iwram, 0, sizeof bus.iwram);
    std::memset(bus.ewram, 0, sizeof bus.ewram);
    gba::waits_reset(g_runtime_waits);
    g_cpu = ArmCpuState{};
    bus_write_u16(0x04000204u, c.waitcnt);
    for (const auto& [address, value] : c.words) bus_write_u32(address, value);
    // Comes after the setup writes, so that neither side starts with a prefetch position left from
    // before.
    g_runtime_waits.prefetch_head = 0;
    g_machine.calls.depth = 0;
    g_machine.calls.floor = 0;
    // The interpreter side skips no idle time; each side starts with no loop sites seen.
    g_idle_elision_on = false;
    kelvarune::idle_forget_sites();
    g_calls.dispatched.clear();
    g_calls.swis.clear();
    g_calls.ticks.clear();
    g_cpu = c.start;
}

// Unlike interpret, this fetches each instruction from memory at the current PC, so it can follow
// calls outside the case's list. It ends at the sentinel address, at a step result of kSwi or
// above, or at the instruction limit; a step that ends it through its result adds no cycles.
CodegenOutcome CodegenRunner::interpret_routine(const CodegenCase& c, uint32_t sentinel) {
    constexpr int kMaxInstructions = 200000;
    prepare(c);
    armv4t::CPUState s;
    kelvarune::load_arm_cpu_into_interp(g_cpu, s);
    BridgeBus bus(machine_.bus());
    bus.follow(s);
    uint64_t cycles = 0;
    for (int i = 0; i < kMaxInstructions && s.r[15] != sentinel; ++i) {
        const uint32_t pc = s.r[15];
        const armv4t::Instr ins = s.thumb ? thumb_at(pc, bus.read16(pc)) : arm_at(pc, bus.read32(pc));
        uint32_t n = 0;
        if (armv4t::Interpreter::step(s, bus, ins, &n) >= armv4t::Interpreter::kSwi) break;
        cycles += n;
    }
    const uint64_t before = g_runtime_cycles;
    kelvarune::store_interp_into_arm_cpu(s, g_cpu);
    CodegenOutcome o = capture(before);
    // The interpreter's steps return their cycles in n instead of passing them to the tick
    // recorder, so the sum replaces the counter difference from capture.
    o.cycles = cycles;
    return o;
}

CodegenOutcome CodegenRunner::capture(uint64_t cycles_before) {
    gba::GbaBus& bus = machine_.bus();
    CodegenOutcome o;
    o.cpu = g_cpu;
    o.cycles = g_runtime_cycles - cycles_before;
    o.iwram.assign(bus.iwram, bus.iwram + sizeof bus.iwram);
    // The snapshot owns copies of the memories, because the next prepare clears them.
    o.ewram.assign(bus.ewram, bus.ewram + kEwramCompared);
    for (uint32_t t : g_calls.ticks) o.largest_tick = std::max(o.largest_tick, t);
    return o;
}

CodegenOutcome CodegenRunner::interpret(const CodegenCase& c) {
    prepare(c);
    armv4t::CPUState s;
    kelvarune::load_arm_cpu_into_interp(g_cpu, s);
    BridgeBus bus(machine_.bus());
    bus.follow(s);
    uint64_t cycles = 0;
    for (int step = 0; step < kMaxSteps; ++step) {
        const armv4t::Instr* ins = instr_at(c, s.r[15], s.thumb);
        if (!ins) break;
        uint32_t n = 0;
        const int result = armv4t::Interpreter::step(s, bus, *ins, &n);
        // Added before the check below, so the instruction that stops the run is counted too.
        cycles += n;
        if (result >= armv4t::Interpreter::kSwi) break;
    }
    const uint64_t before = g_runtime_cycles;
    kelvarune::store_interp_into_arm_cpu(s, g_cpu);
    CodegenOutcome o = capture(before);
    o.cycles = cycles;
    return o;
}

CodegenOutcome CodegenRunner::execute(const CodegenCase& c, Fn fn) {
    prepare(c);
    // Read after prepare, so that only the compiled function's own cycles count.
    const uint64_t before = g_runtime_cycles;
    fn();
    return capture(before);
}

// An empty result means that all cases agree; a failed build returns its error text before any
// case runs.
std::string CodegenRunner::run(const std::vector<CodegenCase>& cases) {
    std::vector<std::pair<std::string, std::string>> functions;
    for (size_t i = 0; i < cases.size(); ++i) functions.emplace_back("kv_case_" + std::to_string(i), case_body(cases[i]));
    const std::string error = build(functions);
    if (!error.empty()) return error;
    std::string report;
    size_t differing = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CodegenOutcome a = interpret(cases[i]);
        const CodegenOutcome b = execute(cases[i], function(functions[i].first));
        std::string diff = describe_outcomes(a, b);
        // An optional extra check may add differences the plain comparison does not look for.
        if (check_) diff += check_(a, b);
        if (diff.empty()) continue;
        // Every differing case is counted, but only the first six are described: with 9 of 20
        // differing, six reports are followed by "9 of 20 cases differ".
        if (++differing <= kReportedCases) report += describe_case(cases[i]) + "  [" + compiler_name(compiler_) + "]\n" + diff;
    }
    if (differing > kReportedCases) report += std::to_string(differing) + " of " + std::to_string(cases.size()) + " cases differ\n";
    return report;
}

std::string describe_case(const CodegenCase& c) {
    std::ostringstream out;
    out << "case " << c.label << " (waitcnt " << std::hex << c.waitcnt << ")\n";
    for (const armv4t::Instr& ins : c.code) out << "  " << hex8(ins.addr) << "  " << hex8(ins.raw) << "  " << armv4t::format_ir(ins) << "\n";
    out << "  start:";
    // Stream bases persist, so each register number switches to decimal and its value back to
    // hexadecimal.
    for (int r = 0; r < 16; ++r) out << " r" << std::dec << r << "=" << std::hex << c.start.R[r];
    out << " cpsr=" << c.start.cpsr << "\n";
    return out.str();
}

// Expects the interpreter's outcome first, to match the column titles. Once anything differs, all
// sixteen registers, CPSR and cycles are printed for context, with a star on the rows that differ.
std::string describe_outcomes(const CodegenOutcome& a, const CodegenOutcome& b) {
    const std::string memory =
        first_memory_difference(a.iwram, b.iwram, 0x03000000u) + first_memory_difference(a.ewram, b.ewram, 0x02000000u);
    if (same_cpu(a.cpu, b.cpu) && a.cycles == b.cycles && memory.empty()) return "";
    std::ostringstream out;
    out << "             interp    emitted\n";
    for (int r = 0; r < 16; ++r) row(out, "r" + std::to_string(r), a.cpu.R[r], b.cpu.R[r]);
    row(out, "cpsr", a.cpu.cpsr, b.cpu.cpsr);
    bank_rows(out, "r13_bank", a.cpu.r13_bank, b.cpu.r13_bank, 6);
    bank_rows(out, "r14_bank", a.cpu.r14_bank, b.cpu.r14_bank, 6);
    bank_rows(out, "spsr", a.cpu.spsr, b.cpu.spsr, 6);
    bank_rows(out, "user_r8", a.cpu.user_r8_r12, b.cpu.user_r8_r12, 5);
    bank_rows(out, "fiq_r8", a.cpu.fiq_r8_r12, b.cpu.fiq_r8_r12, 5);
    row(out, "cycles", a.cycles, b.cycles);
    return out.str() + memory;
}

armv4t::Instr arm_at(uint32_t address, uint32_t word) { return armv4t::ArmDecoder::decode(word, address); }

armv4t::Instr thumb_at(uint32_t address, uint16_t half) { return armv4t::ThumbDecoder::decode(half, address); }

}  // namespace kvtest
