/*
 * Runs one guest program on an emulated GBA along two paths, runtime dispatch or the interpreter
 * harness, and compares the end states. Constructing a FixtureRun wires bus, BIOS and PPU
 * together, makes them active and points g_cpu at main. One of the two run methods then goes on
 * until R15 is the stop address, and end() takes the snapshot for describe_difference. g_cpu and
 * the active bus are global and shared by the dispatcher, its fallback interpret_one and the
 * harness, so only one run can be live at a time. Dispatch tables are registered separately from
 * the run.
 */
#include "fixture_runner.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <gtest/gtest.h>

#include "armv4t/arm_decode.h"
#include "armv4t/interpreter.h"
#include "armv4t/thumb_decode.h"
#include "fixtures.h"
#include "gba/gba_ppu.h"
#include "runtime/arm_cpu_bridge.h"
#include "runtime/arm_cpu_state.h"
#include "runtime/call_return_stack.h"
#include "runtime/interp_bridge.h"
#include "runtime/runtime_bus_bridge.h"
#include "runtime/runtime_dispatch.h"
#include "runtime/runtime_fingerprint.h"
#include "support/bridge_machine.h"
#include "support/dispatch_state.h"
#include "support/interp_harness.h"
#include "support/paths.h"

namespace kvtest {

namespace {

constexpr uint32_t kIe = 0x04000200;
constexpr uint32_t kIme = 0x04000208;
constexpr uint32_t kWaitcnt = 0x04000204;
constexpr uint32_t kTm0Reload = 0x04000100;
constexpr uint32_t kTm0Control = 0x04000102;
constexpr uint16_t kTimerIrqOn = 0x00C0;  // enable, interrupt, prescaler 1
constexpr uint16_t kIrqTimer0 = 0x0008;
// IWRAM repeats every 32 KiB, so this is the word at 0x03007FFC, and the handler address also
// shows up in the IWRAM snapshot.
constexpr uint32_t kUserIrqVector = 0x03FFFFFC;

// The interpreter's accesses as translated code makes them: through the bus bridge, with R15
// and CPSR in g_cpu for the BIOS protection and the I/O-read record.
class BridgedAccess : public armv4t::Bus {
public:
    // cpu may be null here, but follow() must then supply a state before the first read or write,
    // because sync() dereferences it.
    BridgedAccess(gba::GbaBus& bus, const armv4t::CPUState* cpu) : bus_(bus), cpu_(cpu) {}
    void follow(const armv4t::CPUState* cpu) { cpu_ = cpu; }

    // The comma operator makes sync() run before the access; the bridge returns 32 bits, hence the
    // narrowing cast.
    uint8_t read8(uint32_t addr) override { return static_cast<uint8_t>(sync(), bus_read_u8(addr)); }
    uint16_t read16(uint32_t addr) override { return static_cast<uint16_t>(sync(), bus_read_u16(addr)); }
    uint32_t read32(uint32_t addr) override { return sync(), bus_read_u32(addr); }
    void write8(uint32_t addr, uint8_t value) override { sync(), bus_write_u8(addr, value); }
    void write16(uint32_t addr, uint16_t value) override { sync(), bus_write_u16(addr, value); }
    void write32(uint32_t addr, uint32_t value) override { sync(), bus_write_u32(addr, value); }
    int access_cycles(uint32_t addr, uint8_t width, bool sequential) const override {
        return bus_.access_cycles(addr, width, sequential);
    }
    int code_wait(uint32_t addr, bool thumb, bool sequential) const override {
        return bus_.code_wait(addr, thumb, sequential);
    }
    int prefetch_stall(int cycles, uint32_t pc, bool thumb) override { return bus_.prefetch_stall(cycles, pc, thumb); }

private:
    // Copies R15 and CPSR only. The other registers in g_cpu stay as they were until the
    // interpreter state is stored back.
    void sync() const {
        g_cpu.r[15] = cpu_->r[15];
        g_cpu.cpsr = cpu_->cpsr.pack();
    }

    gba::GbaBus& bus_;
    const armv4t::CPUState* cpu_;
};

gba::GbaPpu& shared_ppu() {
    static gba::GbaPpu ppu;
    return ppu;
}

// Gives each instruction address from entry to last, inclusive, its own row with the same function
// pointer. A Thumb function from 0x08000200 to 0x08000204 yields rows at 200, 202 and 204 with
// interior 0, 1 and 1.
std::vector<DispatchEntry> rows_of(const FixtureFunction* functions, uint32_t count) {
    std::vector<DispatchEntry> rows;
    for (uint32_t i = 0; i < count; ++i) {
        const FixtureFunction& f = functions[i];
        for (uint32_t a = f.entry; a <= f.last; a += f.thumb ? 2 : 4)
            rows.push_back({a, f.thumb, static_cast<uint8_t>(a != f.entry), f.fn});
    }
    // Where one address is the entry of one function and lies inside another of the same mode, the
    // entry row sorts first.
    std::sort(rows.begin(), rows.end(), [](const DispatchEntry& a, const DispatchEntry& b) {
        return std::tie(a.addr, a.thumb, a.interior) < std::tie(b.addr, b.thumb, b.interior);
    });
    return rows;
}

// The bus keeps a raw pointer into this vector, so it is read once and lives until the process
// ends.
const std::vector<uint8_t>& fixture_image() {
    static const std::vector<uint8_t> image = read_bytes(guest("dispatch_fixtures"));
    return image;
}

const std::vector<uint8_t>& bios_image() {
    static const std::vector<uint8_t> image = read_bytes(replacement_bios_path());
    return image;
}

// Assembles a little-endian opcode: the Thumb bytes 70 47 give 0x4770. Past the end of the image
// it gives 0xFFFFFFFF, which no Thumb halfword can equal.
uint32_t opcode_at(const std::vector<uint8_t>& image, uint32_t offset, bool thumb) {
    const uint32_t width = thumb ? 2 : 4;
    if (offset + width > image.size()) return 0xFFFFFFFF;
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{image[offset + i]} << (8 * i);
    return v;
}

// Compares only the two ends of each function and adds one line per mismatch. base turns a guest
// address into an image offset: 0x08000200 - 0x08000000 = 0x200.
std::string check_layout(const FixtureFunction* functions, uint32_t count, const std::vector<uint8_t>& image,
                         uint32_t base) {
    std::string errors;
    for (uint32_t i = 0; i < count; ++i) {
        const FixtureFunction& f = functions[i];
        const uint32_t first = opcode_at(image, f.entry - base, f.thumb);
        const uint32_t last = opcode_at(image, f.last - base, f.thumb);
        if (first == f.entry_opcode && last == f.last_opcode) continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s: image has 0x%08X..0x%08X, translation expects 0x%08X..0x%08X\n",
                      f.name, first, last, f.entry_opcode, f.last_opcode);
        errors += line;
    }
    return errors;
}

// main is entered as the kit's start-up code would call it, with every mode's stack set.
void enter_main() {
    g_cpu = ArmCpuState{};
    // System mode is current, so r13 itself holds its stack pointer, while the IRQ and Supervisor
    // ones go into their banks.
    g_cpu.cpsr = kelvarune::kModeSystem | kelvarune::kCpsrT;
    g_cpu.r[13] = 0x03007F00;
    g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeIrq)] = 0x03007FA0;
    g_cpu.r13_bank[kelvarune::bank_index(kelvarune::kModeSupervisor)] = 0x03007FE0;
    g_cpu.r[14] = kFixtureStop;
    g_cpu.r[15] = kFixtureEntry;
}

// Writes through the bus bridge, so the bus must already be active. With a reload of 0 the timer
// and interrupts stay unprogrammed.
void program_devices(const FixtureOptions& options) {
    bus_write_u16(kWaitcnt, options.waitcnt);
    if (!options.timer_reload) return;
    // The handler address and both interrupt enables come before the timer starts, so the first
    // overflow finds them in place. The reload precedes the control write because the timer loads
    // it when enabled: 0xFF00 overflows after 0x100 = 256 cycles.
    bus_write_u32(kUserIrqVector, kFixtureIrqHandler);
    bus_write_u16(kIe, kIrqTimer0);
    bus_write_u16(kIme, 1);
    bus_write_u16(kTm0Reload, options.timer_reload);
    bus_write_u16(kTm0Control, kTimerIrqOn);
}

// Entry i names word i of ArmCpuState in memory order, so a change to that layout must be repeated
// here: 16 registers and CPSR make 17, 12 banked r13 and r14 make 29, 6 SPSRs make 35, and 10
// banked r8 to r12 make 45.
constexpr const char* kCpuWordNames[45] = {
    "r0",         "r1",         "r2",         "r3",         "r4",         "r5",         "r6",
    "r7",         "r8",         "r9",         "r10",        "r11",        "r12",        "r13",
    "r14",        "r15",        "cpsr",       "r13_usr",    "r13_fiq",    "r13_irq",    "r13_svc",
    "r13_abt",    "r13_und",    "r14_usr",    "r14_fiq",    "r14_irq",    "r14_svc",    "r14_abt",
    "r14_und",    "spsr_0",     "spsr_fiq",   "spsr_irq",   "spsr_svc",   "spsr_abt",   "spsr_und",
    "user_r8",    "user_r9",    "user_r10",   "user_r11",   "user_r12",   "fiq_r8",     "fiq_r9",
    "fiq_r10",    "fiq_r11",    "fiq_r12",
};

std::array<uint32_t, 45> cpu_words(const ArmCpuState& cpu) {
    std::array<uint32_t, 45> words{};
    // Copies the raw structure, which therefore must not be larger than 45 words, or 180 bytes.
    std::memcpy(words.data(), &cpu, sizeof cpu);
    return words;
}

// A star marks a differing pair; equal pairs are printed too, as context.
void diff_word(std::string& out, const char* name, uint32_t a, uint32_t b) {
    char line[96];
    std::snprintf(line, sizeof line, "%c %-14s 0x%08X  0x%08X\n", a == b ? ' ' : '*', name, a, b);
    out += line;
}

void diff_cpu(std::string& out, const ArmCpuState& a, const ArmCpuState& b) {
    const std::array<uint32_t, 45> wa = cpu_words(a);
    const std::array<uint32_t, 45> wb = cpu_words(b);
    for (uint32_t i = 0; i < wa.size(); ++i) diff_word(out, kCpuWordNames[i], wa[i], wb[i]);
}

// Lists only the bytes that differ, by guest address (base + i), and stops at the end of the
// shorter vector.
void diff_bytes(std::string& out, const char* name, uint32_t base, const std::vector<uint8_t>& a,
                const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        char line[96];
        std::snprintf(line, sizeof line, "* %s 0x%08zX     0x%02X  0x%02X\n", name, base + i, a[i], b[i]);
        out += line;
    }
}

// Pairs entries by position, not by time, so one extra interrupt shifts all later pairs. A side
// that has run out prints as 0@0 and gets a star.
void diff_irqs(std::string& out, const std::vector<RuntimeIrqLogEntry>& a, const std::vector<RuntimeIrqLogEntry>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const bool in_a = i < a.size(), in_b = i < b.size();
        char line[160];
        std::snprintf(line, sizeof line, "%c irq %zu  %llu@0x%08X  %llu@0x%08X\n",
                      in_a && in_b && a[i].cycles == b[i].cycles && a[i].ret == b[i].ret ? ' ' : '*', i,
                      in_a ? static_cast<unsigned long long>(a[i].cycles) : 0ull, in_a ? a[i].ret : 0,
                      in_b ? static_cast<unsigned long long>(b[i].cycles) : 0ull, in_b ? b[i].ret : 0);
        out += line;
    }
}

bool same_irqs(const std::vector<RuntimeIrqLogEntry>& a, const std::vector<RuntimeIrqLogEntry>& b) {
    // With both end iterators given, logs of different length compare unequal without reading past
    // the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RuntimeIrqLogEntry& x, const RuntimeIrqLogEntry& y) {
        return x.cycles == y.cycles && x.source == y.source && x.ret == y.ret && x.cpsr == y.cpsr &&
               x.from_halt == y.from_halt;
    });
}

bool same_cpu(const ArmCpuState& a, const ArmCpuState& b) { return cpu_words(a) == cpu_words(b); }

}  // namespace

std::string describe_difference(const FixtureEnd& a, const FixtureEnd& b) {
    // Equality is decided on the full state first; the report is built only after a mismatch.
    const bool same = same_cpu(a.cpu, b.cpu) && a.ewram == b.ewram && a.iwram == b.iwram && a.cycles == b.cycles &&
                      a.call_depth == b.call_depth && same_irqs(a.irqs, b.irqs);
    if (same) return {};
    std::string out;
    diff_cpu(out, a.cpu, b.cpu);
    diff_word(out, "cycles", static_cast<uint32_t>(a.cycles), static_cast<uint32_t>(b.cycles));
    diff_word(out, "call depth", a.call_depth, b.call_depth);
    diff_bytes(out, "ewram", 0x02000000, a.ewram, b.ewram);
    diff_bytes(out, "iwram", 0x03000000, a.iwram, b.iwram);
    diff_irqs(out, a.irqs, b.irqs);
    return out;
}

void register_fixture_tables() {
    // Static, so the row pointers handed to the runtime stay valid and a second call reuses the
    // same rows.
    static const std::vector<DispatchEntry> game = rows_of(kFixtureGameFunctions, kFixtureGameFunctionCount);
    static const std::vector<DispatchEntry> bios = rows_of(kFixtureBiosFunctions, kFixtureBiosFunctionCount);
    runtime_register_dispatch_tables(game.data(), static_cast<uint32_t>(game.size()), bios.data(),
                                     static_cast<uint32_t>(bios.size()));
    runtime_register_native_ram_templates(kFixtureTemplates, kFixtureTemplateCount, kFixtureTemplateEntries,
                                          kFixtureTemplateEntryCount);
}

void register_no_tables() {
    runtime_register_dispatch_tables(nullptr, 0, nullptr, 0);
    runtime_register_native_ram_templates(nullptr, 0, nullptr, 0);
}

std::string fixture_layout_error() {
    return check_layout(kFixtureGameFunctions, kFixtureGameFunctionCount, fixture_image(), 0x08000000) +
           check_layout(kFixtureBiosFunctions, kFixtureBiosFunctionCount, bios_image(), 0);
}

// Executes exactly one instruction and ignores the last two arguments. Returns 1 when it was
// carried out, and 0 without an active bus or when the interpreter refuses it.
int interpret_one(uint32_t pc, int thumb, uint32_t, uint64_t) {
    gba::GbaBus* bus = kelvarune::active_bus();
    if (!bus) return 0;
    armv4t::CPUState s{};
    kelvarune::load_arm_cpu_into_interp(g_cpu, s);
    s.r[15] = pc;
    // The state holds the Thumb bit twice, and both copies must agree with the mode passed in.
    s.cpsr.t = s.thumb = thumb != 0;
    // Stored back before execution so that the fingerprint sees the registers and R15 as they are
    // ahead of this instruction.
    kelvarune::store_interp_into_arm_cpu(s, g_cpu);
    if (g_runtime_insn_trace) runtime_insn_fp();
    // Set before the fetch, which goes straight to the bus: BIOS memory is readable only while the
    // instruction itself lies in the 16 KiB BIOS. 0x08000200 gives false.
    bus->bios_readable = pc <= 0x3FFF;
    const armv4t::Instr ins = thumb ? armv4t::ThumbDecoder::decode(bus->read16(pc), pc)
                                    : armv4t::ArmDecoder::decode(bus->read32(pc), pc);
    BridgedAccess view(*bus, &s);
    // Kept from before the step, since an exception return replaces CPSR and the runtime must be
    // told which mode was left.
    const uint8_t mode = s.cpsr.mode;
    uint32_t cycles = 1;
    const int rc = armv4t::Interpreter::step(s, view, ins, &cycles);
    kelvarune::store_interp_into_arm_cpu(s, g_cpu);
    // R15 moves past the SWI before the runtime takes over, so a Thumb SWI at 0x08000210 leaves
    // 0x08000212. The cycles counted by the step are not ticked on this path.
    if (rc == armv4t::Interpreter::kSwi) {
        g_cpu.r[15] = pc + (thumb ? 2 : 4);
        runtime_swi(ins.imm);
        return 1;
    }
    if (rc == armv4t::Interpreter::kUndefined || rc == armv4t::Interpreter::kUnsupported) {
        ADD_FAILURE() << "the interpreter refuses the instruction at 0x" << std::hex << pc;
        return 0;
    }
    // Must precede the tick, which may itself take an interrupt and change the mode again.
    if (rc == armv4t::Interpreter::kExceptionReturn) runtime_note_interpreted_exception_return(mode);
    runtime_tick(cycles);
    return 1;
}

FixtureRun::FixtureRun(const FixtureOptions& options)
    : bus_(std::make_unique<gba::GbaBus>()), bios_(std::make_unique<gba::GbaBios>()) {
    reset_bridge_state();
    reset_dispatch_state();
    g_runtime_interpret_fallback = interpret_one;
    std::copy(bios_image().begin(), bios_image().end(), bios_->image);
    bios_->loaded = true;
    bus_->bios = bios_.get();
    bus_->rom = fixture_image().data();
    bus_->rom_size = fixture_image().size();
    bus_->matrix.configure(fixture_image().data(), fixture_image().size());
    gba::GbaPpu& ppu = shared_ppu();
    ppu.reset();
    bus_->io.bus = bus_.get();
    bus_->io.ppu = &ppu;
    // The bus becomes active before program_devices writes through the bridge, and the log
    // position is taken before any interrupt of this run can occur.
    kelvarune::set_active_bus(bus_.get());
    kelvarune::set_active_ppu(&ppu);
    irq_log_start_ = runtime_irq_log_count();
    program_devices(options);
    // Resets g_cpu, so it follows the device writes. Tracing and the ring reset come last, leaving
    // the set-up out of the fingerprints.
    enter_main();
    g_runtime_insn_trace = options.fingerprints ? 1 : 0;
    runtime_fp_reset();
}

FixtureRun::~FixtureRun() {
    // Runs before the members are destroyed, so the global pointers do not outlive the bus.
    kelvarune::set_active_bus(nullptr);
    kelvarune::set_active_ppu(nullptr);
}

bool FixtureRun::dispatch_to_end(uint64_t max_dispatches) {
    // Main's return address is pushed as a caller would push it, so a translated return to it can
    // go back to this loop instead of dispatching the stop address. The limit counts dispatches,
    // and one may run many instructions.
    runtime_call_push_return(kFixtureStop);
    for (uint64_t n = 0; n < max_dispatches && g_cpu.r[15] != kFixtureStop; ++n) runtime_dispatch(g_cpu.r[15]);
    runtime_call_cancel_return(kFixtureStop);
    return g_cpu.r[15] == kFixtureStop;
}

// After each instruction the harness's registers go to g_cpu for runtime_tick, and come back,
// so that an interrupt the tick takes lands in the harness.
bool FixtureRun::interpret_to_end(uint64_t max_instructions) {
    // The harness needs the access object and the access object needs the harness's registers, so
    // it starts with null and follow() completes the circle before run(). The harness pointer used
    // by the callback is likewise filled in after construction.
    BridgedAccess access(*bus_, nullptr);
    InterpHarness* harness = nullptr;
    InterpHarness h(access, [&harness](uint32_t cycles) {
        kelvarune::store_interp_into_arm_cpu(harness->cpu(), g_cpu);
        runtime_tick(cycles);
        kelvarune::load_arm_cpu_into_interp(g_cpu, harness->cpu());
    });
    harness = &h;
    access.follow(&h.cpu());
    kelvarune::load_arm_cpu_into_interp(g_cpu, h.cpu());
    const RunResult result = h.run(max_instructions, kFixtureStop);
    // end() reads g_cpu, so the final registers must be copied there.
    kelvarune::store_interp_into_arm_cpu(h.cpu(), g_cpu);
    return result.stop == RunResult::Stop::Breakpoint;
}

FixtureEnd FixtureRun::end() {
    const gba::GbaBus& bus = *bus_;
    FixtureEnd e{g_cpu, std::vector<uint8_t>(bus.ewram, bus.ewram + sizeof bus.ewram),
                 std::vector<uint8_t>(bus.iwram, bus.iwram + sizeof bus.iwram), g_runtime_cycles,
                 runtime_call_stack_depth(), {}};
    // With 5 entries logged before the run and 8 now, the 3 most recent belong to it.
    const uint32_t n = runtime_irq_log_count() - irq_log_start_;
    e.irqs.resize(n);
    runtime_irq_log_copy_recent(e.irqs.data(), n);
    return e;
}

}  // namespace kvtest
