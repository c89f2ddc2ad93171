/*
 * Checks the copies between the guest record ArmCpuState and the interpreter's armv4t::CPUState in
 * both directions. Random records are loaded, stored over a second random record and compared word
 * by word, so a field that either copy skips shows up as leftover noise. The remaining tests fix
 * where named fields land, which CPSR bits survive, and that the store ignores the separate thumb
 * flag.
 */
#include "runtime/core/cpu/arm_cpu_bridge.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace {

using Words = std::array<uint32_t, 45>;

// Words has to cover the whole record: 16 registers, the CPSR, three banks of six and two of five
// come to 45. A larger record would make both memcpy calls overrun the array.
ArmCpuState random_state(std::mt19937& rng) {
    Words words;
    for (uint32_t& w : words) w = rng();
    ArmCpuState cpu;
    std::memcpy(&cpu, words.data(), sizeof cpu);
    return cpu;
}

Words words_of(const ArmCpuState& cpu) {
    Words words;
    std::memcpy(words.data(), &cpu, sizeof cpu);
    return words;
}

}  // namespace

TEST(CpuCopy, RoundTripKeepsEveryWordButTheUncarriedCpsrBits) {
    std::mt19937 rng(20240601);
    for (int n = 0; n < 200; ++n) {
        ArmCpuState cpu = random_state(rng);
        armv4t::CPUState s;
        kelvarune::load_arm_cpu_into_interp(cpu, s);
        EXPECT_EQ(s.thumb, (cpu.cpsr & 0x20) != 0);
        // Different noise from cpu, so a word the store leaves out cannot match.
        ArmCpuState back = random_state(rng);
        kelvarune::store_interp_into_arm_cpu(s, back);
        cpu.cpsr &= 0xF00000FFu;
        ASSERT_EQ(words_of(cpu), words_of(back)) << "iteration " << n;
    }
}

TEST(CpuCopy, FieldsLandWhereTheInterpreterKeepsThem) {
    ArmCpuState cpu{};
    for (uint32_t i = 0; i < 16; ++i) cpu.r[i] = 0x1000 + i;
    for (uint32_t i = 0; i < 6; ++i) {
        cpu.r13_bank[i] = 0x2000 + i;
        cpu.r14_bank[i] = 0x3000 + i;
        cpu.spsr[i] = 0x4000 + i;
    }
    for (uint32_t i = 0; i < 5; ++i) {
        cpu.user_r8_r12[i] = 0x5000 + i;
        cpu.fiq_r8_r12[i] = 0x6000 + i;
    }
    cpu.cpsr = 0xA00000B2;  // N, C, I, T, IRQ mode
    armv4t::CPUState s;
    kelvarune::load_arm_cpu_into_interp(cpu, s);
    EXPECT_EQ(s.r[15], 0x100Fu);
    EXPECT_EQ(s.r13_bank[2], 0x2002u);
    EXPECT_EQ(s.r14_bank[5], 0x3005u);
    EXPECT_EQ(s.spsr[3], 0x4003u);
    EXPECT_EQ(s.user_r8_r12[4], 0x5004u);
    EXPECT_EQ(s.fiq_r8_r12[0], 0x6000u);
    EXPECT_TRUE(s.cpsr.n && !s.cpsr.z && s.cpsr.c && !s.cpsr.v && s.cpsr.i && !s.cpsr.f && s.cpsr.t);
    EXPECT_EQ(s.cpsr.mode, 0x12);
    EXPECT_TRUE(s.thumb);
}

TEST(CpuCopy, CpsrRoundTrips) {
    struct Case {
        uint32_t cpsr, after;
    };
    const Case cases[] = {{0x6000001F, 0x6000001F}, {0x00000110, 0x00000010}, {0xFFFFFFFF, 0xF00000FF},
                          {0x0FFFFF00, 0x00000000}, {0x900000D3, 0x900000D3}};
    for (const Case& c : cases) {
        ArmCpuState cpu{};
        cpu.cpsr = c.cpsr;
        armv4t::CPUState s;
        kelvarune::load_arm_cpu_into_interp(cpu, s);
        // Stored over the same record, whose old bits 8-27 must be cleared and not merged: 0x110
        // comes back as 0x10.
        kelvarune::store_interp_into_arm_cpu(s, cpu);
        EXPECT_EQ(cpu.cpsr, c.after) << std::hex << c.cpsr;
    }
}

TEST(CpuCopy, StoreTakesTheStateFromCpsrNotTheThumbFlag) {
    armv4t::CPUState s;
    s.cpsr.mode = 0x1F;
    // cpsr.t stays false, so the expected 0x1F has no 0x20 in it.
    s.thumb = true;
    ArmCpuState cpu{};
    kelvarune::store_interp_into_arm_cpu(s, cpu);
    EXPECT_EQ(cpu.cpsr, 0x1Fu);
}
