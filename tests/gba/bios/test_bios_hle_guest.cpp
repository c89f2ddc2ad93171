// The bios_calls guest program, interpreted on the console behind the bus bridge twice: once
// with the replacement BIOS's own code answering every SWI, once with the high-level BIOS.
// Both must leave the same results in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../guest/bios_calls/bios_calls.h"
#include "gba/bios/bios_hle.h"
#include "runtime/core/cpu/arm_cpu_bridge.h"
#include "runtime/core/cpu/runtime_bios_hle.h"
#include "runtime/runtime_arm.h"
#include "support/machine/bios_codecs.h"
#include "support/machine/bridge_machine.h"
#include "support/files/paths.h"

namespace {

using kvtest::Bytes;

struct Outcome {
    kvtest::RunResult run;
    std::string trace;
    Bytes ewram;
    Bytes vram;
    uint32_t swis = 0;      // SWIs put to the high-level calls
    uint32_t answered = 0;  // ... and answered by them
};

void place(Bytes& rom, uint32_t slot, const Bytes& payload) {
    ASSERT_LE(payload.size(), BC_INPUT_SLOT) << "input " << slot;
    std::copy(payload.begin(), payload.end(), rom.begin() + BC_INPUT_OFFSET + slot * BC_INPUT_SLOT);
}

// The program with its inputs appended: every payload unpacks to the same data.
Bytes program_with_inputs() {
    Bytes rom = kvtest::read_bytes(kvtest::guest("bios_calls"));
    EXPECT_FALSE(rom.empty());
    EXPECT_LE(rom.size(), BC_INPUT_OFFSET) << "program overlaps its inputs";
    rom.resize(BC_INPUT_OFFSET + IN_COUNT * BC_INPUT_SLOT, 0);
    const Bytes data = kvtest::compressible_data(BC_DATA_SIZE, 1);
    place(rom, IN_RAW, kvtest::compressible_data(BC_INPUT_SLOT, 2));
    place(rom, IN_LZ77, kvtest::lz77_encode(data, 1));
    place(rom, IN_LZ77_VRAM, kvtest::lz77_encode(data, 2));
    place(rom, IN_RL, kvtest::rl_encode(data));
    place(rom, IN_HUFF4, kvtest::huffman_encode(data, 4));
    place(rom, IN_HUFF8, kvtest::huffman_encode(data, 8));
    place(rom, IN_DIFF8, kvtest::diff_encode(data, 1));
    place(rom, IN_DIFF16, kvtest::diff_encode(data, 2));
    return rom;
}

// The high-level BIOS as the execution core's SWI entry asks it, on the interpreter's registers.
bool answer_with_hle(kvtest::InterpHarness& harness, uint32_t imm) {
    armv4t::CPUState& cpu = harness.cpu();
    const uint32_t number = cpu.thumb ? imm & 0xFF : (imm >> 16) & 0xFF;
    kelvarune::store_interp_into_arm_cpu(cpu, g_cpu);
    const int answered = g_bios_hle_hook(number);
    kelvarune::load_arm_cpu_into_interp(g_cpu, cpu);
    return answered != 0;
}

Outcome run_program(const Bytes& rom, bool hle) {
    kvtest::BridgeMachine machine;
    machine.load(rom, kvtest::read_bytes(kvtest::replacement_bios_path()));
    kvtest::BridgeGuest guest(machine);
    kvtest::InterpHarness& harness = guest.harness();
    harness.boot_cartridge();
    kelvarune::set_bios_hle_mode(hle ? gba::BiosHleMode::kHle : gba::BiosHleMode::kLle);
    Outcome out;
    if (hle) {
        harness.set_swi_hook([&harness, &out](uint32_t imm) {
            ++out.swis;
            const bool answered = answer_with_hle(harness, imm);
            out.answered += answered ? 1 : 0;
            return answered;
        });
    }
    out.run = guest.run(20'000'000);
    kelvarune::set_bios_hle_mode(gba::BiosHleMode::kLle);
    out.trace = harness.recent_trace();
    const gba::GbaBus& bus = machine.bus();
    out.ewram.assign(bus.ewram, bus.ewram + sizeof bus.ewram);
    out.vram.assign(bus.vram, bus.vram + sizeof bus.vram);
    return out;
}

uint32_t word(const Bytes& m, uint32_t offset) {
    return m[offset] | m[offset + 1] << 8 | m[offset + 2] << 16 | static_cast<uint32_t>(m[offset + 3]) << 24;
}

// How a slot is compared. The replacement BIOS computes the affine sets from a sine table in
// fixed point where the high-level calls use single precision, so between the axes a parameter
// may differ in its last bit and a reference point by that error times the centre offset.
enum class Compare {
    kExact,
    kRegisters,  // only the registers in the row's mask
    kBgRound,    // four BgAffineSet results
    kObjRound,   // four ObjAffineSet results with stride 2
    kRlPadded,   // data, then zeros to a whole word that the replacement does not write
};

constexpr uint8_t kR0 = 1, kR1 = 2, kR2 = 4, kR3 = 8, kAll = 15;
constexpr int32_t kParamSlack = 1;
constexpr int32_t kReferenceSlack = 2 * (240 + 160);  // two last bits times the largest centre

struct Slot {
    const char* name;
    uint32_t index;
    bool vram;
    Compare how;
    uint8_t registers;
};

// Where the registers are not compared, the replacement BIOS answers in its own way:
// - Div with a negative denominator: the retail BIOS gives the remainder (R1) the numerator's
//   sign, the replacement the quotient's.
// - ArcTan2 on the y axis: the retail BIOS leaves y in R1, the replacement clears it.
// - CpuSet, CpuFastSet and the affine sets leave R0 and R1 as passed here; the replacement
//   hands them back advanced.
// - RL, Huffman and the unfilters: the replacement's end addresses in R0 and R1 follow its own
//   reading and padding; what the call must agree on is the memory it wrote.
// RL output is padded with zeros to a whole word by the retail BIOS and the high-level call;
// the replacement stops at the stated size, so those few bytes are left out.
constexpr Slot kSlots[] = {
    {"div", OUT_DIV_REGS, false, Compare::kRegisters, kAll},
    {"div neg", OUT_DIV_NEG_REGS, false, Compare::kRegisters, kR0 | kR2 | kR3},
    {"sqrt", OUT_SQRT_REGS, false, Compare::kRegisters, kAll},
    {"arctan", OUT_ARCTAN_REGS, false, Compare::kRegisters, kAll},
    {"arctan2", OUT_ARCTAN2_REGS, false, Compare::kRegisters, kAll},
    {"arctan2 y", OUT_ARCTAN2_Y_REGS, false, Compare::kRegisters, kR0 | kR2 | kR3},
    {"copy", OUT_COPY_REGS, false, Compare::kRegisters, kR2 | kR3},
    {"bitunpack", OUT_UNPACK_REGS, false, Compare::kRegisters, kAll},
    {"affine", OUT_AFFINE_REGS, false, Compare::kRegisters, kR2 | kR3},
    {"lz77", OUT_LZ77_REGS, false, Compare::kRegisters, kAll},
    {"decomp", OUT_DECOMP_REGS, false, Compare::kRegisters, kR2 | kR3},
    {"cpuset", OUT_CPUSET, false, Compare::kExact, 0},
    {"cpufastset", OUT_CPUFASTSET, false, Compare::kExact, 0},
    {"bitunpack", OUT_BITUNPACK, false, Compare::kExact, 0},
    {"bgaffine", OUT_BG_AFFINE, false, Compare::kExact, 0},
    {"objaffine", OUT_OBJ_AFFINE, false, Compare::kExact, 0},
    {"bgaffine round", OUT_BG_AFFINE_ROUND, false, Compare::kBgRound, 0},
    {"objaffine round", OUT_OBJ_AFFINE_ROUND, false, Compare::kObjRound, 0},
    {"lz77", OUT_LZ77, false, Compare::kExact, 0},
    {"rl", OUT_RL, false, Compare::kRlPadded, 0},
    {"huffman4", OUT_HUFF4, false, Compare::kExact, 0},
    {"huffman8", OUT_HUFF8, false, Compare::kExact, 0},
    {"diff8", OUT_DIFF8, false, Compare::kExact, 0},
    {"diff16", OUT_DIFF16, false, Compare::kExact, 0},
    {"vram lz77", VOUT_LZ77, true, Compare::kExact, 0},
    {"vram rl", VOUT_RL, true, Compare::kRlPadded, 0},
    {"vram diff8", VOUT_DIFF8, true, Compare::kExact, 0},
};

bool near(int32_t a, int32_t b, int32_t slack) { return (a > b ? int64_t{a} - b : int64_t{b} - a) <= slack; }

bool halves_near(uint32_t a, uint32_t b) {
    return near(static_cast<int16_t>(a), static_cast<int16_t>(b), kParamSlack) &&
           near(static_cast<int16_t>(a >> 16), static_cast<int16_t>(b >> 16), kParamSlack);
}

uint32_t outside_padding(uint32_t offset) {
    constexpr uint32_t kPaddedEnd = (BC_DATA_SIZE + 3) & ~3u;
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (offset + i < BC_DATA_SIZE || offset + i >= kPaddedEnd) mask |= 0xFFu << (8 * i);
    }
    return mask;
}

bool agree(const Slot& s, uint32_t offset, uint32_t a, uint32_t b) {
    switch (s.how) {
    case Compare::kExact: break;
    case Compare::kRegisters:
        if ((s.registers & (1u << (offset / 4 % 4))) == 0) return true;
        break;
    case Compare::kBgRound:
        if (offset >= 4 * 16) break;
        if (offset % 16 < 8) return halves_near(a, b);
        return near(static_cast<int32_t>(a), static_cast<int32_t>(b), kReferenceSlack);
    case Compare::kObjRound:
        if (offset < 4 * 8) return halves_near(a, b);
        break;
    case Compare::kRlPadded: return ((a ^ b) & outside_padding(offset)) == 0;
    }
    return a == b;
}

// Words of one slot side by side, '*' on each row that differs; empty when they agree.
std::string slot_diff(const Slot& s, const Bytes& bios, const Bytes& hle) {
    std::string out;
    for (uint32_t off = 0; off < BC_OUT_SLOT; off += 4) {
        const uint32_t a = word(bios, s.index * BC_OUT_SLOT + off);
        const uint32_t b = word(hle, s.index * BC_OUT_SLOT + off);
        if (agree(s, off, a, b)) continue;
        char row[96];
        std::snprintf(row, sizeof row, "  %-16s +0x%03X  bios=%08X  hle=%08X  *\n", s.name, off, a, b);
        out += row;
    }
    return out;
}

void expect_finished(const Outcome& o, const char* who) {
    ASSERT_EQ(o.run.stop, kvtest::RunResult::Stop::PcLoop) << who << "\n" << o.trace;
    EXPECT_EQ(word(o.ewram, 0x3FFFC), BC_DONE) << who << ": exit code; stopped at 0x" << std::hex << o.run.pc << "\n"
                                               << o.trace;
}

TEST(BiosHleGuest, SameMemoryWithTheBiosAndWithTheHighLevelCalls) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const Bytes rom = program_with_inputs();
    const Outcome bios = run_program(rom, false);
    const Outcome hle = run_program(rom, true);
    expect_finished(bios, "with the BIOS");
    expect_finished(hle, "with the high-level calls");
    ASSERT_FALSE(HasFailure());
    EXPECT_GT(hle.swis, 100u);
    EXPECT_EQ(hle.answered, hle.swis) << "every call the program makes has a high-level answer";
    EXPECT_LT(hle.run.instructions, bios.run.instructions);

    std::string diff;
    for (const Slot& s : kSlots)
        diff += s.vram ? slot_diff(s, bios.vram, hle.vram) : slot_diff(s, bios.ewram, hle.ewram);
    EXPECT_TRUE(diff.empty()) << "results that differ:\n" << diff;
}

}  // namespace
