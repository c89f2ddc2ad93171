/*
 * Runs guest code on the interpreter, with a memory map of plain arrays to run it on. The run loop
 * fetches at R15, decodes by the current ARM or Thumb state, steps, then hands the instruction's
 * cycles to the tick. In a FlatMachine that tick advances the bus, which moves VCOUNT and the
 * VBlank flag, so guest loops that poll them can end. SWIs go first to the optional hook and
 * otherwise, like undefined instructions, to exception entry.
 */
#include "support/machine/interp_harness.h"

#include <utility>

#include "armv4t/arm_decode.h"
#include "armv4t/thumb_decode.h"
#include "support/files/paths.h"

namespace kvtest {

namespace {

constexpr uint32_t kDispstat = 0x004;
constexpr uint32_t kVcount = 0x006;
constexpr uint32_t kKeyinput = 0x130;
constexpr uint32_t kVblankFirstLine = 160;
constexpr uint32_t kVblankLastLine = 226;  // the flag is clear on the last line

void put16(std::vector<uint8_t>& bytes, uint32_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

FlatBus::FlatBus(std::vector<uint8_t> rom, std::vector<uint8_t> bios)
    : rom_(std::move(rom)), bios_(std::move(bios)) {
    // Pads a short image with zeros or cuts a long one, so the BIOS region has a fixed size.
    bios_.resize(0x4000);
    put16(io_, kKeyinput, 0x03FF);
    refresh_video_status();
}

// Mirrors as on the console; null for unmapped space, BIOS writes and reads past the ROM.
uint8_t* FlatBus::map(uint32_t addr, uint32_t width) {
    switch (addr >> 24) {
    case 0x00: return addr + width <= bios_.size() ? &bios_[addr] : nullptr;
    // Masking is enough here because read16 and read32 align first: the last word starts at
    // 0x3FFFC and ends exactly at the array's end.
    case 0x02: return &ewram_[addr & 0x3FFFF];
    case 0x03: return &iwram_[addr & 0x7FFF];
    case 0x04: return (addr & 0xFFFFFF) + width <= io_.size() ? &io_[addr & 0xFFFFFF] : nullptr;
    case 0x05: return &palette_[addr & 0x3FF];
    case 0x06: {
        uint32_t offset = addr & 0x1FFFF;
        // The 128 KiB window holds 96 KiB, and its last 32 KiB repeat the block before them:
        // 0x06018000 maps to offset 0x10000.
        if (offset >= 0x18000) offset -= 0x8000;
        return &vram_[offset];
    }
    case 0x07: return &oam_[addr & 0x3FF];
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: {
        // The mask folds the three 32 MiB cartridge windows together, so 0x0A000000 and 0x08000000
        // both give offset 0.
        const uint32_t offset = addr & 0x1FFFFFF;
        return offset + width <= rom_.size() ? &rom_[offset] : nullptr;
    }
    case 0x0E: case 0x0F: return &sram_[addr & 0xFFFF];
    default: return nullptr;
    }
}

uint32_t FlatBus::read(uint32_t addr, uint32_t width) {
    const uint8_t* p = map(addr, width);
    if (!p) return 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= uint32_t{p[i]} << (8 * i);
    return value;
}

void FlatBus::write(uint32_t addr, uint32_t width, uint32_t value) {
    const uint32_t region = addr >> 24;
    if (region == 0x00 || (region >= 0x08 && region <= 0x0D)) return;  // BIOS and ROM
    uint8_t* p = map(addr, width);
    if (!p) return;
    for (uint32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
    if (region == 0x04) {
        // The guest may have overwritten registers it cannot change, so the idle key state, VCOUNT
        // and the VBlank bit are put back after each I/O write.
        put16(io_, kKeyinput, 0x03FF);
        refresh_video_status();
    }
}

uint8_t FlatBus::read8(uint32_t addr) { return static_cast<uint8_t>(read(addr, 1)); }
uint16_t FlatBus::read16(uint32_t addr) { return static_cast<uint16_t>(read(addr & ~1u, 2)); }
uint32_t FlatBus::read32(uint32_t addr) { return read(addr & ~3u, 4); }
void FlatBus::write8(uint32_t addr, uint8_t value) { write(addr, 1, value); }
void FlatBus::write16(uint32_t addr, uint16_t value) { write(addr & ~1u, 2, value); }
void FlatBus::write32(uint32_t addr, uint32_t value) { write(addr & ~3u, 4, value); }

void FlatBus::advance(uint32_t cycles) {
    const uint64_t line_before = cycles_ / kCyclesPerLine;
    cycles_ += cycles;
    if (cycles_ / kCyclesPerLine != line_before) refresh_video_status();
}

void FlatBus::refresh_video_status() {
    const auto line = static_cast<uint32_t>((cycles_ / kCyclesPerLine) % kLinesPerFrame);
    put16(io_, kVcount, static_cast<uint16_t>(line));
    const bool vblank = line >= kVblankFirstLine && line < kVblankLastLine;
    // Replaces bit 0 only; the other bits keep what the guest wrote.
    io_[kDispstat] = static_cast<uint8_t>((io_[kDispstat] & ~1u) | (vblank ? 1u : 0u));
}

InterpHarness::InterpHarness(armv4t::Bus& bus, Tick tick) : bus_(bus), tick_(std::move(tick)) {}

armv4t::CPUState cartridge_entry_state() {
    armv4t::CPUState cpu;
    cpu.cpsr.mode = armv4t::kModeSystem;
    // System mode's stack pointer goes straight into R13; the IRQ and Supervisor ones wait in
    // their banks until a mode switch loads them.
    cpu.r[13] = 0x03007F00;
    cpu.r13_bank[armv4t::bank_index(armv4t::kModeIrq)] = 0x03007FA0;
    cpu.r13_bank[armv4t::bank_index(armv4t::kModeSupervisor)] = 0x03007FE0;
    cpu.r[15] = 0x08000000;
    return cpu;
}

armv4t::Instr InterpHarness::fetch_decode(uint32_t pc) {
    uint32_t raw;
    armv4t::Instr ins;
    if (cpu_.thumb) {
        raw = bus_.read16(pc & ~1u);
        ins = armv4t::ThumbDecoder::decode(static_cast<uint16_t>(raw), pc);
    } else {
        raw = bus_.read32(pc & ~3u);
        ins = armv4t::ArmDecoder::decode(raw, pc);
    }
    // A ring: executed_ counts on without wrapping, and its remainder picks the slot to overwrite.
    recent_[executed_ % recent_.size()] = {pc, raw, cpu_.thumb};
    ++executed_;
    return ins;
}

// The console enters Undefined mode with R14 at the next instruction.
void InterpHarness::enter_undefined(uint32_t return_addr) {
    const int bank = armv4t::bank_index(armv4t::kModeUndefined);
    const int from = armv4t::bank_index(cpu_.cpsr.mode);
    cpu_.spsr[bank] = cpu_.cpsr.pack();
    cpu_.r13_bank[from] = cpu_.r[13];
    cpu_.r14_bank[from] = cpu_.r[14];
    cpu_.r[13] = cpu_.r13_bank[bank];
    cpu_.r[14] = return_addr;
    cpu_.cpsr.mode = armv4t::kModeUndefined;
    cpu_.cpsr.i = true;
    cpu_.cpsr.t = cpu_.thumb = false;
    cpu_.r[15] = 0x04;
}

bool InterpHarness::swi_answered(uint32_t imm, uint32_t next) {
    if (!swi_hook_) return false;
    // Set before the hook is asked, so a hook that writes R15 itself has its target kept.
    cpu_.r[15] = next;
    return swi_hook_(imm);
}

RunResult InterpHarness::run(uint64_t max_instructions, uint32_t breakpoint) {
    using armv4t::Interpreter;
    RunResult result;
    while (result.instructions < max_instructions) {
        const uint32_t pc = cpu_.r[15];
        // Checked before the fetch, so a second run with the same breakpoint, started where the
        // first stopped, returns at once with 0 instructions.
        if (pc == breakpoint) {
            result.stop = RunResult::Stop::Breakpoint;
            result.pc = pc;
            return result;
        }
        const armv4t::Instr ins = fetch_decode(pc);
        uint32_t cycles = 1;
        const int rc = Interpreter::step(cpu_, bus_, ins, &cycles);
        ++result.instructions;
        result.cycles += cycles;
        if (tick_) tick_(cycles);
        // Only SWI and undefined entry use this address; for other instructions the loop goes on
        // from the R15 that step left.
        const uint32_t next = pc + (ins.thumb ? 2 : 4);
        if (rc == Interpreter::kSwi && !swi_answered(ins.imm, next)) Interpreter::enter_swi(cpu_, next);
        if (rc == Interpreter::kUndefined) enter_undefined(next);
        // A branch to itself changes nothing but the cycle count, so it is taken as the program's
        // end. The branch is already counted in the result.
        if (rc == Interpreter::kPcWritten && cpu_.r[15] == pc) {
            result.stop = RunResult::Stop::PcLoop;
            result.pc = pc;
            return result;
        }
        if (rc == Interpreter::kUnsupported) {
            result.stop = RunResult::Stop::Unsupported;
            result.pc = pc;
            return result;
        }
    }
    result.pc = cpu_.r[15];
    return result;
}

std::string InterpHarness::recent_trace() const {
    std::string out;
    // After 40 instructions, count is 32 and the loop covers 8 to 39, oldest first. Words are
    // decoded from the record, not from memory, which may have changed since.
    const uint64_t count = executed_ < recent_.size() ? executed_ : recent_.size();
    for (uint64_t i = executed_ - count; i < executed_; ++i) {
        const Executed& e = recent_[i % recent_.size()];
        const armv4t::Instr ins = e.thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(e.raw), e.addr)
                                          : armv4t::ArmDecoder::decode(e.raw, e.addr);
        out += armv4t::format_ir(ins);
        out += '\n';
    }
    return out;
}

std::string replacement_bios_path() { return testrom("cult-of-gba-bios/bios.bin"); }

// The harness keeps a reference to bus and the tick captures this, so bus must be declared before
// harness and the object must stay where it was built.
FlatMachine::FlatMachine(std::vector<uint8_t> rom)
    : bus(std::move(rom), read_bytes(replacement_bios_path())),
      harness(bus, [this](uint32_t cycles) { bus.advance(cycles); }) {
    harness.boot_cartridge();
}

}  // namespace kvtest
