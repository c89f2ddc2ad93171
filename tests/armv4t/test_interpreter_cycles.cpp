// Cycle counts per instruction class, with a bus that keeps the timing defaults and with one
// whose waits make every term of the count visible.
#include <gtest/gtest.h>

#include <cstdint>

#include "armv4t/arm_decode.h"
#include "armv4t/interpreter.h"
#include "armv4t/interpreter_core.h"
#include "armv4t/thumb_decode.h"
#include "support/machine/recording_bus.h"

namespace {

using armv4t::CPUState;
using armv4t::Interpreter;
using kvtest::RecordingBus;

constexpr uint32_t kCode = 0x08000100;
constexpr uint32_t kData = 0x03000100;  // below the cartridge: data accesses stall the prefetcher
constexpr uint32_t kRomData = 0x08001000;

// Fetches cost 1 wait state sequential and 3 non-sequential; a data access 1 (2 for words),
// +1 non-sequential; the prefetcher adds one cycle to whatever it is asked about.
class TimedBus : public RecordingBus {
public:
    int access_cycles(uint32_t, uint8_t width, bool sequential) const override {
        ++calls;
        return (width == 4 ? 2 : 1) + (sequential ? 0 : 1);
    }
    int code_wait(uint32_t, bool, bool sequential) const override {
        ++calls;
        return sequential ? 1 : 3;
    }
    int prefetch_stall(int cycles, uint32_t, bool) override {
        ++calls;
        return cycles + 1;
    }
    mutable int calls = 0;
};

struct CycleCase {
    const char* what;
    bool thumb;
    uint32_t raw;
    void (*setup)(CPUState&, RecordingBus&);
    uint32_t default_cycles;
    uint32_t timed_cycles;
};

void none(CPUState&, RecordingBus&) {}
void base_in_iwram(CPUState& s, RecordingBus& bus) {
    s.r[1] = kData;
    bus.poke32(kData, 0x08000400);
    bus.poke32(kData + 4, 0x08000400);
}
void base_in_rom(CPUState& s, RecordingBus&) { s.r[1] = kRomData; }
void multiplier_4_bytes(CPUState& s, RecordingBus&) { s.r[2] = 0x12345678; }
void multiplier_minus_128(CPUState& s, RecordingBus&) { s.r[2] = 0xFFFFFF80; }
void long_multiplier_minus_128(CPUState& s, RecordingBus&) { s.r[3] = 0xFFFFFF80; }
void multiplier_small(CPUState& s, RecordingBus&) { s.r[2] = 0x12; }
void long_multiplier_upper_ones(CPUState& s, RecordingBus&) { s.r[3] = 0xFFFF0000; }
void thumb_target(CPUState& s, RecordingBus&) { s.r[0] = 0x08000201; }
void arm_target(CPUState& s, RecordingBus&) { s.r[0] = 0x08000400; }
void irq_return(CPUState& s, RecordingBus&) {
    s.cpsr.mode = armv4t::kModeIrq;
    s.spsr[2] = 0x1F;
    s.r[14] = 0x08000400;
}
void stack_in_iwram(CPUState& s, RecordingBus&) { s.r[13] = kData + 0x40; }
// Thumb MUL terminates early on its destination operand, not on the other one.
void thumb_mul_operands(CPUState& s, RecordingBus&) {
    s.r[0] = 0x100;
    s.r[1] = 0x12345678;
}
void zero_clear(CPUState& s, RecordingBus&) { s.cpsr.z = false; }

const CycleCase kCases[] = {
    {"mov r0, r1", false, 0xE1A00001, none, 1, 2},
    {"mov r0, r1, lsl r2", false, 0xE1A00211, none, 2, 3},
    {"moveq with Z clear", false, 0x03A00001, zero_clear, 1, 2},
    {"b", false, 0xEA00003E, none, 3, 8},
    {"bl", false, 0xEB00003E, none, 3, 8},
    {"bx to Thumb", false, 0xE12FFF10, thumb_target, 3, 8},
    {"mov pc, r0", false, 0xE1A0F000, arm_target, 3, 8},
    {"movs pc, lr from IRQ", false, 0xE1B0F00E, irq_return, 3, 8},
    {"ldr from IWRAM", false, 0xE5910000, base_in_iwram, 3, 9},
    {"ldr from ROM, no prefetch stall", false, 0xE5910000, base_in_rom, 3, 8},
    {"str", false, 0xE5810000, base_in_iwram, 2, 8},
    {"ldrh", false, 0xE1D100B0, base_in_iwram, 3, 8},
    {"strb", false, 0xE5C10000, base_in_iwram, 2, 7},
    {"ldr pc", false, 0xE591F000, base_in_iwram, 5, 15},
    {"ldm of 3", false, 0xE891000D, base_in_iwram, 5, 13},
    {"stm of 2", false, 0xE8810005, base_in_iwram, 3, 10},
    {"ldm {r0, pc}", false, 0xE8918001, base_in_iwram, 6, 17},
    {"swp", false, 0xE1010092, base_in_iwram, 4, 11},
    {"swpb", false, 0xE1410092, base_in_iwram, 4, 9},
    {"mul, 4-byte multiplier", false, 0xE0000291, multiplier_4_bytes, 5, 9},
    {"mul by 0xFFFFFF80: 1 internal cycle", false, 0xE0000291, multiplier_minus_128, 2, 6},
    {"umull by 0xFFFFFF80: 5 internal cycles", false, 0xE0810392, long_multiplier_minus_128, 6, 10},
    {"mla, 1-byte multiplier", false, 0xE0203291, multiplier_small, 3, 7},
    {"smlal by 0xFFFF0000", false, 0xE0E10392, long_multiplier_upper_ones, 5, 9},
    {"swi", false, 0xEF060000, none, 3, 4},
    {"mrs", false, 0xE10F0000, none, 1, 2},
    {"msr", false, 0xE128F000, none, 1, 2},
    {"undefined", false, 0xE7F000F0, none, 1, 1},
    {"thumb movs r0, #1", true, 0x2001, none, 1, 2},
    {"thumb lsls r0, r1", true, 0x4088, none, 2, 3},
    {"thumb bl, first half", true, 0xF001, none, 1, 2},
    {"thumb bl, second half", true, 0xF802, none, 3, 8},
    {"thumb push {r0, lr}", true, 0xB501, stack_in_iwram, 3, 10},
    {"thumb muls r0, r1", true, 0x4348, thumb_mul_operands, 3, 7},
    {"thumb ldr r0, [r1]", true, 0x6808, base_in_iwram, 3, 9},
};

// The case's state in `s` and its instruction, decoded at kCode.
armv4t::Instr prepare(const CycleCase& c, CPUState& s, RecordingBus& bus) {
    s.cpsr.mode = armv4t::kModeSystem;
    s.cpsr.t = s.thumb = c.thumb;
    c.setup(s, bus);
    s.r[15] = kCode;
    return c.thumb ? armv4t::ThumbDecoder::decode(static_cast<uint16_t>(c.raw), kCode)
                   : armv4t::ArmDecoder::decode(c.raw, kCode);
}

uint32_t cycles_of(const CycleCase& c, RecordingBus& bus) {
    CPUState s;
    const armv4t::Instr ins = prepare(c, s, bus);
    uint32_t cycles = 0;
    Interpreter::step(s, bus, ins, &cycles);
    return cycles;
}

TEST(InterpreterCycles, WithDefaultTiming) {
    for (const CycleCase& c : kCases) {
        RecordingBus bus;
        EXPECT_EQ(cycles_of(c, bus), c.default_cycles) << c.what;
    }
}

TEST(InterpreterCycles, WithWaitStatesAndPrefetchStalls) {
    for (const CycleCase& c : kCases) {
        TimedBus bus;
        EXPECT_EQ(cycles_of(c, bus), c.timed_cycles) << c.what;
    }
}

TEST(InterpreterCycles, NoTimingQueriesWithoutACycleCounter) {
    for (const CycleCase& c : kCases) {
        TimedBus bus;
        CPUState s;
        const armv4t::Instr ins = prepare(c, s, bus);
        Interpreter::step(s, bus, ins, nullptr);
        EXPECT_EQ(bus.calls, 0) << c.what;
    }
}

// WAITCNT in small: a word written to it makes every later code fetch wait 5 cycles longer.
constexpr uint32_t kWaitControl = 0x04000204;
class WaitControlBus : public TimedBus {
public:
    void write32(uint32_t addr, uint32_t value) override {
        TimedBus::write32(addr, value);
        if (addr == kWaitControl) slower = 5;
    }
    int code_wait(uint32_t addr, bool thumb, bool sequential) const override {
        return TimedBus::code_wait(addr, thumb, sequential) + slower;
    }
    int slower = 0;
};

void base_at_wait_control(CPUState& s, RecordingBus&) { s.r[1] = kWaitControl; }

// The store was fetched before it ran, at the waits then in force; the new waits begin with the
// next fetch, as translated code, which reads the wait before the body, charges it.
TEST(InterpreterCycles, AStoreToTheWaitControlPaysItsOwnFetchAtTheOldWaits) {
    const CycleCase stores[] = {
        {"str r0, [r1]", false, 0xE5810000, base_at_wait_control, 0, 0},
        {"thumb str r0, [r1]", true, 0x6008, base_at_wait_control, 0, 0},
    };
    for (const CycleCase& c : stores) {
        TimedBus fixed;
        WaitControlBus changing;
        EXPECT_EQ(cycles_of(c, changing), cycles_of(c, fixed)) << c.what;
        EXPECT_EQ(changing.slower, 5) << c.what << ": the store reached the wait control";
    }
}

}  // namespace

// A block transfer on a bus that times by region is charged at once where it stays in one region;
// it must cost what the same block costs word by word, here where every region's waits differ.
template <bool ByRegion> class RegionBus : public RecordingBus {
public:
    static constexpr bool kTimedByRegion = ByRegion;
    int access_cycles(uint32_t addr, uint8_t width, bool sequential) const override {
        return 1 + static_cast<int>((addr >> 24) % 5) + (sequential ? 0 : 2) + width / 4;
    }
};

struct BlockCase {
    const char* what;
    uint32_t raw;
    uint32_t base;  // in r1
};

const BlockCase kBlockCases[] = {
    {"ldmia of 4 in IWRAM", 0xE891001E, 0x03000100},
    {"stmia of 4 into the next region", 0xE881001E, 0x02FFFFF8},
    {"stmdb of 4 from the region before", 0xE901001E, 0x03000008},
    {"ldmib of 3 onto the region's start", 0xE991000E, 0x02FFFFF4},
    {"ldmia of 2 around the address space", 0xE8910006, 0xFFFFFFFC},
    {"stmia of all but r1 and pc", 0xE8817FFD, 0x02FFFFE0},
    {"ldmia with pc into the next region", 0xE8918001, 0x06FFFFFC},
};

TEST(InterpreterCycles, ABlockChargedAtOnceCostsWhatItsWordsCost) {
    for (const BlockCase& c : kBlockCases) {
        const armv4t::Instr ins = armv4t::ArmDecoder::decode(c.raw, kCode);
        const auto run = [&](auto& bus) {
            CPUState s;
            s.cpsr.mode = armv4t::kModeSystem;
            s.r[1] = c.base;
            s.r[15] = kCode;
            uint32_t cycles = 0;
            armv4t::core::step(s, bus, ins, &cycles);
            return cycles;
        };
        RegionBus<true> at_once;
        RegionBus<false> by_word;
        EXPECT_EQ(run(at_once), run(by_word)) << c.what;
        EXPECT_EQ(at_once.log, by_word.log) << c.what;
    }
}
