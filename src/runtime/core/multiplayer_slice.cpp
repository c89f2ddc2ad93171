/*
 * Works out, without executing anything, whether the instruction at R15 is one a slice may stop in
 * front of. The opcode is fetched straight from BIOS, work RAM or cartridge memory, decoded
 * through a cache and sorted by kind. For loads, stores and swaps, the address range is computed
 * from the current registers and must lie wholly in the plain ranges above the helpers. Whatever
 * is not recognised or cannot be fetched answers false. The decode cache is the only state kept
 * between calls and has no lock, so calls must not overlap.
 */
#include "runtime/core/multiplayer_slice.h"

#include "armv4t/alu_rules.h"
#include "armv4t/arm_decode.h"
#include "armv4t/instr_shapes.h"
#include "armv4t/thumb_decode.h"
#include "gba/bios/gba_bios.h"
#include "gba/bus/gba_bus.h"
#include "runtime/core/cpu/arm_cpu_state.h"

#include <bitset>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace kelvarune {
namespace {

using namespace armv4t::shapes;
using armv4t::Instr;
using armv4t::IrOp;

constexpr uint32_t kThumbAlwaysSafeBelow = 0x4800;  // shifts, immediate and register ALU, BX
constexpr size_t kArmCacheLimit = 16384;

struct Range {
    uint32_t lo, hi;  // inclusive
};

// Memory whose reads have no side effects, and the part of it that may also be written.
constexpr Range kPlainReads[] = {
    {0x00000000, 0x00003FFF}, {0x02000000, 0x03FFFFFF}, {0x05000000, 0x07FFFFFF}, {0x08000000, 0x0CFFFFFF}};
// Both ranges also lie inside kPlainReads, which swap_safe relies on.
constexpr Range kPlainWrites[] = {{0x02000000, 0x03FFFFFF}, {0x05000000, 0x07FFFFFF}};
// The cartridge GPIO port answers in every 32 MB cartridge window.
constexpr uint32_t kGpioFirst = 0xC0, kGpioLast = 0xCB;

// Thumb opcodes index a full table directly, with a bit marking the filled entries; ARM opcodes
// are too many for that and go into a map.
struct DecodeCache {
    std::vector<Instr> thumb;
    std::bitset<65536> thumb_valid;
    std::unordered_map<uint32_t, Instr> arm;
};

DecodeCache& cache() {
    static DecodeCache c;
    return c;
}

// The table is sized once, on first use, so returned references stay valid. The key is the
// halfword alone: an entry keeps the decode made for the first pc that met it, so address checks
// must take R15 from the CPU state.
const Instr& decode_thumb(uint16_t half, uint32_t pc) {
    DecodeCache& c = cache();
    if (c.thumb.empty()) c.thumb.resize(65536);
    if (!c.thumb_valid[half]) {
        c.thumb[half] = armv4t::ThumbDecoder::decode(half, pc);
        c.thumb_valid[half] = true;
    }
    return c.thumb[half];
}

const Instr& decode_arm(uint32_t word, uint32_t pc) {
    DecodeCache& c = cache();
    auto it = c.arm.find(word);
    if (it != c.arm.end()) return it->second;
    // Emptied before the insertion, so the new entry survives, but a reference from an earlier
    // call may not outlive this one.
    if (c.arm.size() > kArmCacheLimit) c.arm.clear();
    return c.arm.emplace(word, armv4t::ArmDecoder::decode(word, pc)).first->second;
}

uint32_t little_endian(const uint8_t* p, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

// The opcode at pc in memory that holds code, or false for any other place.
bool fetch(const gba::GbaBus& bus, uint32_t pc, uint32_t width, uint32_t* out) {
    const uint32_t region = pc >> 24;
    if (pc <= 0x3FFF) {
        if (!bus.bios || !bus.bios->loaded) return false;
        *out = width == 2 ? bus.bios->read16(pc) : bus.bios->read32(pc);
        return true;
    }
    // The mask folds the region's mirrors onto the array. The caller has already checked that pc
    // is aligned, so a 4-byte fetch of the last word ends exactly at the array's end.
    if (region == 0x02) return *out = little_endian(bus.ewram + (pc & (gba::kEwramSize - 1)), width), true;
    if (region == 0x03) return *out = little_endian(bus.iwram + (pc & (gba::kIwramSize - 1)), width), true;
    if (region < 0x08 || region > 0x0D || !bus.rom) return false;
    const uint64_t offset = pc & 0x01FFFFFFu;
    if (offset + width > bus.rom_size) return false;
    *out = little_endian(bus.rom + offset, width);
    return true;
}

// The access must fit inside a single range; one that runs from 0x07FFFFFF into 0x08000000 is
// refused although both sides are listed.
bool in_ranges(uint32_t lo, uint32_t hi, const Range* ranges, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (lo >= ranges[i].lo && hi <= ranges[i].hi) return true;
    }
    return false;
}

bool touches_gpio(uint32_t lo, uint32_t hi) {
    if ((lo >> 24) < 0x08) return false;
    // Each end is tried with its own window, since an access may cross from one window into the
    // next. Reading 16 bytes at 0x080000B8 ends at 0x080000C7, past the port's first byte at
    // 0x080000C0, so it counts as touching it.
    for (uint32_t end : {lo, hi}) {
        const uint32_t window = end & ~0x01FFFFFFu;
        if (lo <= window + kGpioLast && hi >= window + kGpioFirst) return true;
    }
    return false;
}

// Takes 64-bit values so that an access running past the top of the address space is seen instead
// of wrapping: 16 bytes at 0xFFFFFFFC end at 0x10000000B and are refused. The length must not be
// zero.
bool plain_access(uint64_t lo, uint64_t length, bool write) {
    const uint64_t hi = lo + length - 1;
    if (hi > 0xFFFFFFFFu) return false;
    const auto l = static_cast<uint32_t>(lo), h = static_cast<uint32_t>(hi);
    if (write) return in_ranges(l, h, kPlainWrites, std::size(kPlainWrites));
    return in_ranges(l, h, kPlainReads, std::size(kPlainReads)) && !touches_gpio(l, h);
}

// R15 as an operand: the instruction address + 8 (ARM) or + 4 (Thumb).
uint32_t reg_value(const ArmCpuState& cpu, uint8_t reg, bool thumb) {
    return reg == 15 ? cpu.r[15] + (thumb ? 4u : 8u) : cpu.r[reg & 15];
}

bool single_transfer_safe(const Instr& in, const ArmCpuState& cpu, bool thumb) {
    uint32_t base = reg_value(cpu, in.mem.rn, thumb);
    // Thumb PC-relative loads count from a word boundary: at 0x08000102 the operand is 0x08000106
    // and the base 0x08000104.
    if (in.mem.rn == 15 && thumb) base &= ~3u;
    const auto shift = static_cast<armv4t::ShiftType>(in.mem.shift);
    const uint32_t rm = cpu.r[in.mem.rm & 15];
    const bool c = (cpu.cpsr & kCpsrC) != 0;
    const uint32_t offset =
        in.mem.reg_offset ? armv4t::rules::shift_by_immediate(shift, rm, in.mem.shift_amount, c).value : in.mem.imm;
    // A post-indexed transfer accesses the unmodified base; its offset only matters for the
    // write-back.
    const uint32_t address = !in.mem.pre ? base : in.mem.up ? base + offset : base - offset;
    const uint32_t width = access_width(in.op);
    return plain_access(address & ~(width - 1), width, is_store(in));
}

// Finds the lowest address of the block, since registers are transferred upwards from there in
// either direction. With base 0x03007F00 and four registers, decrement-before starts at 0x03007EF0
// and decrement-after at 0x03007EF4.
bool block_transfer_safe(const Instr& in, const ArmCpuState& cpu, bool thumb) {
    const uint64_t base = reg_value(cpu, in.block.rn, thumb);
    // An empty list transfers R15 and moves the base by a full 16 words.
    const uint32_t words = in.block.rlist ? count_registers(in.block.rlist) : 16;
    const uint64_t span = 4ull * words;
    uint64_t lo;
    if (in.block.up) {
        lo = base + (in.block.pre ? 4 : 0);
    } else {
        // Refuses a block that would start below address 0, where the unsigned subtraction would
        // wrap.
        if (base + (in.block.pre ? 0 : 4) < span) return false;
        lo = base + (in.block.pre ? 0 : 4) - span;
    }
    return plain_access(lo & ~3ull, span, !in.block.load);
}

// A swap reads and writes the same place. Checking it as a write covers both, because the writable
// ranges are readable too and exclude the cartridge.
bool swap_safe(const Instr& in, const ArmCpuState& cpu) {
    const uint32_t width = is_op(in, IrOp::Swp) ? 4 : 1;
    return plain_access(cpu.r[in.rn & 15] & ~(width - 1), width, true);
}

bool instruction_safe(const Instr& in, const ArmCpuState& cpu, bool thumb) {
    if (in.is_undefined) return false;
    if (is_alu(in) || is_multiply(in.op)) return true;
    switch (op_of(in)) {
        case IrOp::Mrs: case IrOp::Msr: case IrOp::B: case IrOp::Bl: case IrOp::BlHi: case IrOp::BlLo: return true;
        case IrOp::Ldm: case IrOp::Stm: return block_transfer_safe(in, cpu, thumb);
        case IrOp::Swp: case IrOp::Swpb: return swap_safe(in, cpu);
        default: break;
    }
    if (is_single_transfer(in)) return single_transfer_safe(in, cpu, thumb);
    return false;
}

}  // namespace

bool multiplayer_slice_safe(const gba::GbaBus& bus, const ArmCpuState& cpu) {
    const uint32_t pc = cpu.r[15];
    const bool thumb = (cpu.cpsr & kCpsrT) != 0;
    const uint32_t width = thumb ? 2 : 4;
    uint32_t opcode = 0;
    // Alignment is tested first because fetch relies on it.
    if ((pc & (width - 1)) != 0 || !fetch(bus, pc, width, &opcode)) return false;
    if (thumb && opcode < kThumbAlwaysSafeBelow) return true;
    const Instr& in = thumb ? decode_thumb(static_cast<uint16_t>(opcode), pc) : decode_arm(opcode, pc);
    return instruction_safe(in, cpu, thumb);
}

}  // namespace kelvarune
