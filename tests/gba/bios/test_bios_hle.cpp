// The high-level BIOS calls on a console behind the bus bridge: results in the registers and
// guest memory, cycle charges, and round trips of the decompressors against our own encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gba/bios/bios_hle.h"
#include "runtime/core/cpu/runtime_bios_hle.h"
#include "runtime/runtime_arm.h"
#include "support/machine/bios_codecs.h"
#include "support/machine/bridge_machine.h"
#include "support/machine/interp_harness.h"

namespace {

using kvtest::Bytes;

// Source data sits 0x20000 bytes above the EWRAM destination, and the parameter block higher
// still, so the largest output here, a little over 4 KiB, can't run into either.
constexpr uint32_t kEwram = 0x02000000;
constexpr uint32_t kVram = 0x06000000;
constexpr uint32_t kSource = 0x02020000;
constexpr uint32_t kInfo = 0x0203F000;
constexpr double kPi = 3.14159265358979323846;
// Destinations are filled with this before a call, so a byte that was never written can be told
// from one written as zero.
constexpr uint8_t kFill = 0xEE;

// gtest builds a new fixture, and so a new machine, for each test. The mode and its hook are
// global, which is why TearDown returns to LLE: otherwise the hook would stay installed for later
// tests that don't use this fixture.
class BiosHle : public ::testing::Test {
protected:
    void SetUp() override { kelvarune::set_bios_hle_mode(gba::BiosHleMode::kHle); }
    void TearDown() override { kelvarune::set_bios_hle_mode(gba::BiosHleMode::kLle); }

    // Runs call `number` with R0-R3 and returns the cycles it charged.
    uint32_t call(uint32_t number, uint32_t r0, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0) {
        g_cpu.r[0] = r0;
        g_cpu.r[1] = r1;
        g_cpu.r[2] = r2;
        g_cpu.r[3] = r3;
        const uint64_t before = g_runtime_cycles;
        // A return of 1 means the hook handled the call. The check is not fatal, so the caller's
        // own checks still run and the message names the call number.
        EXPECT_EQ(g_bios_hle_hook(number), 1) << "call " << number;
        return static_cast<uint32_t>(g_runtime_cycles - before);
    }

    void poke(uint32_t address, const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) bus_write_u8(address + static_cast<uint32_t>(i), bytes[i]);
    }
    // Goes through the bus, like a guest store, so an odd address is subject to the bus's
    // alignment.
    void poke16(uint32_t address, uint16_t v) { bus_write_u16(address, v); }
    void poke32(uint32_t address, uint32_t v) { bus_write_u32(address, v); }

    // Host view of guest memory, free of bus side effects.
    Bytes peek(uint32_t address, size_t n) {
        Bytes out(n);
        for (size_t i = 0; i < n; ++i) out[i] = byte_at(address + static_cast<uint32_t>(i));
        return out;
    }
    // Serves EWRAM and VRAM only: any address whose top byte isn't 0x06 is folded into the 256 KiB
    // of EWRAM. I/O registers and IWRAM must be read with bus_read_u16 or bus_read_u32 instead.
    uint8_t byte_at(uint32_t address) {
        gba::GbaBus& bus = machine.bus();
        if ((address >> 24) == 0x06) return bus.vram[address & 0x1FFFF];
        return bus.ewram[address & 0x3FFFF];
    }
    // Joins single bytes in little-endian order, so unlike a bus read it also works at unaligned
    // addresses.
    uint32_t word_at(uint32_t address) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v |= uint32_t{byte_at(address + i)} << (8 * i);
        return v;
    }
    uint16_t half_at(uint32_t address) { return static_cast<uint16_t>(byte_at(address) | byte_at(address + 1) << 8); }

    kvtest::BridgeMachine machine;
};

// Values lie below `alphabet`. The fixed seed gives the same bytes on each run, so a failure can
// be repeated.
Bytes random_bytes(size_t n, uint32_t alphabet, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng() % alphabet);
    return out;
}

// --- mode and call list ---------------------------------------------------------------------

TEST(BiosHleMode, SetModeInstallsTheHookAndNamesTheMode) {
    kelvarune::set_bios_hle_mode(gba::BiosHleMode::kHle);
    EXPECT_EQ(gba::bios_hle_mode(), gba::BiosHleMode::kHle);
    EXPECT_EQ(g_bios_hle_hook, &kelvarune::bios_hle_hook);
    // A value outside the enum is stored as given but installs no hook, so calls would go to the
    // BIOS as in LLE.
    kelvarune::set_bios_hle_mode(static_cast<gba::BiosHleMode>(7));
    EXPECT_EQ(g_bios_hle_hook, nullptr);
    EXPECT_EQ(static_cast<int>(gba::bios_hle_mode()), 7);
    // No fixture restores the mode here, so the test itself has to end in LLE.
    kelvarune::set_bios_hle_mode(gba::BiosHleMode::kLle);
    EXPECT_EQ(g_bios_hle_hook, nullptr);
    EXPECT_STREQ(gba::bios_hle_mode_name(gba::BiosHleMode::kLle), "LLE (recompiled BIOS)");
    EXPECT_STREQ(gba::bios_hle_mode_name(gba::BiosHleMode::kHle), "HLE (with LLE fallback)");
    EXPECT_STREQ(gba::bios_hle_mode_name(static_cast<gba::BiosHleMode>(2)), "unknown");
}

// The hardware model's calls reach nothing of the execution core: registers, memory and time
// are the context's own.
uint64_t g_context_cycles = 0;
// The callback receives only the amount, so the running total has to live outside it.
void count_context_cycles(uint32_t cycles) { g_context_cycles += cycles; }

TEST(BiosHleContext, CallsRunOnTheRegistersMemoryAndClockTheyAreGiven) {
    // Cleared so that the loop at the end can show that no global register was written.
    g_cpu = ArmCpuState{};
    ArmCpuState cpu{};
    kvtest::FlatBus memory({}, {});
    g_context_cycles = 0;
    const gba::BiosHleContext m{cpu, memory, count_context_cycles};
    memory.write32(kEwram, 0x11223344);
    cpu.r[0] = kEwram;
    cpu.r[1] = kEwram + 0x100;
    cpu.r[2] = 1 | 1u << 26;  // one word
    const uint64_t runtime_cycles = g_runtime_cycles;
    ASSERT_TRUE(gba::bios_hle_swi(0x0B, m));
    EXPECT_EQ(memory.read32(kEwram + 0x100), 0x11223344u);
    // One word costs 12 cycles: 2 for each unit plus 10.
    EXPECT_EQ(g_context_cycles, 12u);
    cpu.r[0] = 7;
    cpu.r[1] = 2;
    ASSERT_TRUE(gba::bios_hle_swi(0x06, m));
    EXPECT_EQ(cpu.r[0], 3u);
    EXPECT_EQ(cpu.r[1], 1u);
    EXPECT_EQ(cpu.r[3], 3u);
    // Charges add up in the callback: 12 from the copy, then 24 from dividing 7 by 2.
    EXPECT_EQ(g_context_cycles, 12u + 24u);
    EXPECT_EQ(g_runtime_cycles, runtime_cycles);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_cpu.r[i], 0u) << i;
}

TEST_F(BiosHle, AnswersCalls6To25And31AndNothingElse) {
    for (uint32_t n = 0; n < 256; ++n) {
        const bool supported = (n >= 6 && n <= 25) || n == 31;
        if (supported) continue;
        // Four different nonzero patterns, so a refused call that clears, swaps or overwrites a
        // register shows up.
        for (int r = 0; r < 4; ++r) g_cpu.r[r] = 0x11111111u * (r + 1);
        const uint64_t before = g_runtime_cycles;
        EXPECT_FALSE(gba::bios_hle_swi(n, kelvarune::bios_hle_context())) << n;
        EXPECT_EQ(g_runtime_cycles, before) << n;
        for (int r = 0; r < 4; ++r) EXPECT_EQ(g_cpu.r[r], 0x11111111u * (r + 1)) << n;
    }
    // A return of 0 tells the caller to run the BIOS's own routine for this call.
    EXPECT_EQ(kelvarune::bios_hle_hook(5), 0) << "interrupt wait stays with the BIOS";
    EXPECT_EQ(kelvarune::bios_hle_hook(6), 1);
    EXPECT_EQ(kelvarune::bios_hle_hook(31), 1);
}

// --- arithmetic -----------------------------------------------------------------------------

struct DivCase {
    // Operands, then the expected R0 (quotient), R1 (remainder), R3 (absolute quotient) and cycle
    // charge.
    int32_t n, d;
    uint32_t r0, r1, r3, charge;
};

TEST_F(BiosHle, DivAndDivArmSignsByZeroAndOverflow) {
    // The remainder takes the numerator's sign. Dividing by zero gives 1 or -1 with the numerator
    // as remainder. INT32_MIN / -1 wraps to 0x80000000. The charges fit 13 * k + 11, where k is
    // the denominator's leading zeros minus the numerator's, at least 1, counted on the raw bits.
    // For 1000000 / 3 that is 30 - 12 = 18. For -7 / 2 it is 30 - 0 = 30, giving 401, since a
    // negative numerator has no leading zeros.
    const DivCase cases[] = {
        {7, 2, 3, 1, 3, 24},
        {-7, 2, 0xFFFFFFFD, 0xFFFFFFFF, 3, 401},
        {7, -2, 0xFFFFFFFD, 1, 3, 24},
        {-7, -2, 3, 0xFFFFFFFF, 3, 24},
        {5, 0, 1, 5, 1, 50},
        {-5, 0, 0xFFFFFFFF, 0xFFFFFFFB, 1, 427},
        {0, 0, 1, 0, 1, 24},
        {0, 9, 0, 0, 0, 24},
        {INT32_MIN, -1, 0x80000000, 0, 0x80000000, 24},
        {INT32_MIN, 1, 0x80000000, 0, 0x80000000, 13 * 31 + 11},
        {1000000, 3, 333333, 1, 333333, 13 * 18 + 11},
    };
    for (const DivCase& c : cases) {
        const auto n = static_cast<uint32_t>(c.n);
        const auto d = static_cast<uint32_t>(c.d);
        for (uint32_t swi : {6u, 7u}) {
            // Call 7 takes the same operands in swapped registers, denominator in R0 and numerator
            // in R1, and must match call 6 in results and charge.
            const uint32_t charge = swi == 6 ? call(6, n, d) : call(7, d, n);
            EXPECT_EQ(g_cpu.r[0], c.r0) << c.n << " / " << c.d << " swi " << swi;
            EXPECT_EQ(g_cpu.r[1], c.r1) << c.n << " / " << c.d << " swi " << swi;
            EXPECT_EQ(g_cpu.r[3], c.r3) << c.n << " / " << c.d << " swi " << swi;
            EXPECT_EQ(charge, c.charge) << c.n << " / " << c.d << " swi " << swi;
        }
    }
}

TEST_F(BiosHle, DivAgreesWithWideArithmetic) {
    std::mt19937 rng(6);
    for (int i = 0; i < 2000; ++i) {
        // The random shift spreads the operands over all magnitudes; unshifted 32-bit values would
        // nearly all be huge and give tiny quotients.
        const auto n = static_cast<int32_t>(rng() >> (rng() % 32));
        // Setting the low bit keeps the denominator from being zero and from being INT32_MIN, so
        // negating it can't overflow. Odd rounds use a negated denominator.
        const auto d = static_cast<int32_t>((rng() >> (rng() % 32)) | 1) * ((i & 1) ? -1 : 1);
        call(6, static_cast<uint32_t>(n), static_cast<uint32_t>(d));
        // In 64 bits INT32_MIN / -1 is an ordinary 2147483648, whose low 32 bits are the wrapped
        // value expected in R0.
        const int64_t q = int64_t{n} / d;
        EXPECT_EQ(g_cpu.r[0], static_cast<uint32_t>(q)) << n << " / " << d;
        EXPECT_EQ(g_cpu.r[1], static_cast<uint32_t>(int64_t{n} - q * d)) << n << " / " << d;
        EXPECT_EQ(g_cpu.r[3], static_cast<uint32_t>(q < 0 ? -q : q)) << n << " / " << d;
    }
}

TEST_F(BiosHle, SqrtResultsAndCharges) {
    const struct {
        uint32_t x, root, charge;
    } cases[] = {{0, 0, 53}, {1, 1, 34}, {4, 2, 48}, {100, 10, 200}, {0xFFFFFFFF, 65535, 552}};
    for (const auto& c : cases) {
        g_cpu.r[1] = 0xAAAA;
        g_cpu.r[3] = 0xBBBB;
        EXPECT_EQ(call(8, c.x, 0xAAAA, 0, 0xBBBB), c.charge) << c.x;
        EXPECT_EQ(g_cpu.r[0], c.root) << c.x;
        EXPECT_EQ(g_cpu.r[1], 0xAAAAu) << "only R0 changes";
        EXPECT_EQ(g_cpu.r[3], 0xBBBBu) << "only R0 changes";
    }
    std::mt19937 rng(8);
    for (int i = 0; i < 3000; ++i) {
        // The first 64 inputs sit on the edges where the root changes: even i gives the square
        // itself, odd i one less than a square. So 16 must give 4, while 8, from i = 3, must give
        // 2. Later inputs are random over all magnitudes.
        const uint32_t x = i < 64 ? static_cast<uint32_t>(i * i + (i & 1 ? -1 : 0)) : rng() >> (rng() % 32);
        call(8, x);
        // Held in 64 bits because for a root of 65535 the upper check needs 65536 squared, which
        // doesn't fit in 32.
        const uint64_t r = g_cpu.r[0];
        EXPECT_LE(r * r, x) << x;
        // Together the two bounds define the root rounded down, without relying on a
        // floating-point square root.
        EXPECT_GT((r + 1) * (r + 1), x) << x;
    }
}

TEST_F(BiosHle, ArcTanPolynomial) {
    // The input is 1.0 with 14 fraction bits. R1 ends as the negated square, -(0x4000 * 0x4000 >>
    // 14), which is 0xFFFFC000. R3 ends as the last factor, so R0 is 0x4000 * 0x8000 >> 16 =
    // 0x2000.
    EXPECT_EQ(call(9, 0x4000), 37u + 4 + 3 + 3 + 4 + 4 + 4 + 4 + 4);
    EXPECT_EQ(g_cpu.r[0], 0x2000u);
    EXPECT_EQ(g_cpu.r[1], 0xFFFFC000u);
    EXPECT_EQ(g_cpu.r[3], 0x8000u);
    // The square of 15 shifted down by 14 is 0, so just the constant term is left: 15 * 0xA2F9 >>
    // 16 = 9. The charge of 45 is 37 plus eight terms of 1, where the larger input above has terms
    // of 3 and 4.
    EXPECT_EQ(call(9, 15), 45u);
    EXPECT_EQ(g_cpu.r[0], 9u);
    EXPECT_EQ(g_cpu.r[1], 0u);
    EXPECT_EQ(g_cpu.r[3], 0xA2F9u);
    // Against the real function over [-1, 1]: 0x2000 is a quarter of pi.
    for (int32_t x = -0x4000; x <= 0x4000; x += 97) {
        call(9, static_cast<uint32_t>(x));
        // Divides the input by 1.0 in 14-bit fixed point, then scales radians so that pi becomes
        // 0x8000.
        const double expected = std::atan(x / 16384.0) / kPi * 0x8000;
        // The signed cast matters for the negative half of the range, where R0 holds a
        // sign-extended angle. The tolerance is 8 units out of 0x8000 for pi.
        EXPECT_NEAR(static_cast<int32_t>(g_cpu.r[0]), expected, 8.0) << x;
    }
}

TEST_F(BiosHle, ArcTan2AxesOctantsAndTies) {
    const struct {
        int32_t x, y;
        uint32_t angle;
    } axes[] = {{-5, 0, 0x8000}, {5, 0, 0}, {0, 0, 0}, {0, -3, 0xC000}, {0, 3, 0x4000}};
    for (const auto& a : axes) {
        // On an axis the angle is known at once, so the charge is a flat 11 with no inner arc
        // tangent, and R1 still holds y. The origin counts as angle 0.
        EXPECT_EQ(call(10, static_cast<uint32_t>(a.x), static_cast<uint32_t>(a.y)), 11u) << a.x << "," << a.y;
        EXPECT_EQ(g_cpu.r[0], a.angle) << a.x << "," << a.y;
        EXPECT_EQ(g_cpu.r[1], static_cast<uint32_t>(a.y));
        EXPECT_EQ(g_cpu.r[3], 0x170u);
    }
    const struct {
        int32_t x, y;
        uint32_t angle;
    } diagonals[] = {{5, 5, 0x2000}, {-5, 5, 0x6000}, {-5, -5, 0xA000}, {5, -5, 0xE000}};
    // With both magnitudes equal the point lies on the border of two octants, so this pins down
    // that either side gives the exact diagonal.
    for (const auto& d : diagonals) {
        call(10, static_cast<uint32_t>(d.x), static_cast<uint32_t>(d.y));
        EXPECT_EQ(g_cpu.r[0], d.angle) << d.x << "," << d.y;
        EXPECT_EQ(g_cpu.r[3], 0x170u);
    }
    // Every octant against atan2; a full circle is 0x10000.
    for (int step = 1; step < 64; ++step) {
        // Steps of pi / 32 put multiples of 8 on the axes and diagonals, which were checked
        // exactly above.
        if (step % 8 == 0) continue;
        const double theta = step * kPi / 32;
        const auto x = static_cast<int32_t>(std::lround(3000 * std::cos(theta)));
        const auto y = static_cast<int32_t>(std::lround(3000 * std::sin(theta)));
        call(10, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        // atan2 returns negative angles for the lower half circle. Adding a full turn before fmod
        // moves them up: -pi / 4 is -0x2000 and becomes 0xE000, while angles that were already
        // positive are brought back below 0x10000.
        const double expected = std::fmod(std::atan2(y, x) / (2 * kPi) * 0x10000 + 0x10000, 0x10000);
        EXPECT_NEAR(g_cpu.r[0], expected, 10.0) << "step " << step;
        // The angle must come back as an unsigned 16-bit turn, with no sign bits in the upper half
        // of R0.
        EXPECT_LT(g_cpu.r[0], 0x10000u);
    }
}

TEST_F(BiosHle, ArcTan2ChargesAsItsInnerArcTan) {
    const uint32_t charge2 = call(10, 300, 200);
    // Saved before the next call, which overwrites R1.
    const uint32_t r1 = g_cpu.r[1];
    // The point lies in the first octant, so the inner input is y / x in 14-bit fixed point: (200
    // << 14) / 300 = 10922.
    const uint32_t charge1 = call(9, (200u << 14) / 300);
    EXPECT_EQ(charge2, charge1);
    EXPECT_EQ(r1, g_cpu.r[1]);
}

TEST_F(BiosHle, GetBiosChecksum) {
    EXPECT_EQ(call(13, 0), 45u);
    EXPECT_EQ(g_cpu.r[0], 0xBAAE187Fu);
    EXPECT_EQ(g_cpu.r[1], 1u);
    EXPECT_EQ(g_cpu.r[3], 0x4000u);
}

TEST_F(BiosHle, MidiKey2FreqHalvesPerOctave) {
    constexpr uint32_t kWave = 0x02001000;
    poke32(kWave + 4, 0x00D00000);  // wave frequency
    // The factor is 2 to the power of (key + fine / 256 - 180) / 12. Key 180 returns the wave's
    // own frequency, key 179 with fine 128 is half a semitone below it, and key 60 is ten octaves
    // below, which gives 1 / 1024.
    const struct {
        uint32_t key, fine;
        double factor;
    } cases[] = {{180, 0, 1.0}, {168, 0, 0.5}, {156, 0, 0.25}, {179, 128, std::exp2(-0.5 / 12)}, {60, 0, 1.0 / 1024}};
    for (const auto& c : cases) {
        EXPECT_EQ(call(31, kWave, c.key, c.fine), 45u);
        // Allows a millionth of the value for fixed-point rounding, plus 1 for the dropped
        // fraction.
        EXPECT_NEAR(g_cpu.r[0], 0x00D00000 * c.factor, 0x00D00000 * c.factor * 1e-6 + 1) << c.key;
    }
    call(31, kWave, 0xFFFFFFFF, 0);
    EXPECT_EQ(g_cpu.r[0], 0xFFFFFFFFu) << "a key past every octave saturates";
}

TEST_F(BiosHle, SoundBiasSetsOrClearsTheLevel) {
    EXPECT_EQ(call(25, 0), 45u);
    EXPECT_EQ(bus_read_u16(0x04000088), 0u);
    // Any nonzero argument should select the level: 5 isn't stored but gives 0x200. It runs after
    // the clearing call, so the level can't be left over from before.
    EXPECT_EQ(call(25, 5), 45u);
    EXPECT_EQ(bus_read_u16(0x04000088), 0x200u);
}

// --- copies ---------------------------------------------------------------------------------

TEST_F(BiosHle, CpuSetCopiesAndFills) {
    const Bytes source = random_bytes(64, 256, 11);
    poke(kSource, source);
    struct Case {
        uint32_t control;
        Bytes expected;
    };
    Bytes fill32(16);
    Bytes fill16(12);
    for (size_t i = 0; i < fill32.size(); ++i) fill32[i] = source[i % 4];
    for (size_t i = 0; i < fill16.size(); ++i) fill16[i] = source[i % 2];
    const Case cases[] = {
        {(1u << 24) | (1u << 26) | 4, fill32},
        {(1u << 24) | 6, fill16},
        {(1u << 26) | 5, Bytes(source.begin(), source.begin() + 20)},
        {7, Bytes(source.begin(), source.begin() + 14)},
    };
    for (const Case& c : cases) {
        poke(kEwram, Bytes(64, kFill));
        // The mask drops the mode bits, leaving the count. Seven halfwords cost 2 * 7 + 10 = 24,
        // and a word costs the same as a halfword.
        EXPECT_EQ(call(11, kSource, kEwram, c.control), 2 * (c.control & 0x1FFFFF) + 10);
        EXPECT_EQ(peek(kEwram, c.expected.size()), c.expected) << std::hex << c.control;
        EXPECT_EQ(byte_at(kEwram + static_cast<uint32_t>(c.expected.size())), 0xEE) << "one unit too many";
        // The argument registers come back unchanged; they aren't advanced past the copied data.
        EXPECT_EQ(g_cpu.r[0], kSource);
        EXPECT_EQ(g_cpu.r[1], kEwram);
        EXPECT_EQ(g_cpu.r[2], c.control);
    }
    // Addresses pass through the bus, which aligns a halfword access down.
    poke(kEwram, Bytes(8, 0xEE));
    call(11, kSource + 1, kEwram + 1, 2);
    // Both odd addresses drop to the even one below, so the two halfwords are source bytes 0 to 3
    // and land at the start of EWRAM.
    EXPECT_EQ(peek(kEwram, 4), Bytes(source.begin(), source.begin() + 4));
}

TEST_F(BiosHle, CpuFastSetKeepsTheCountAsGiven) {
    const Bytes source = random_bytes(64, 256, 12);
    poke(kSource, source);
    poke(kEwram, Bytes(64, kFill));
    // Five words cost 2 * 5 + 10 = 20, the same rule as for call 11.
    EXPECT_EQ(call(12, kSource, kEwram, 5), 20u);
    EXPECT_EQ(peek(kEwram, 20), Bytes(source.begin(), source.begin() + 20));
    EXPECT_EQ(word_at(kEwram + 20), 0xEEEEEEEEu) << "not rounded up to eight words";
    call(12, kSource + 8, kEwram, (1u << 24) | 3);
    EXPECT_EQ(word_at(kEwram + 8), word_at(kSource + 8)) << "fill";
}

// --- affine sets ----------------------------------------------------------------------------

struct AffineAngle {
    uint16_t angle;
    int cos, sin;
};
// The last angle must behave exactly like 0xC000, which shows that the low 8 bits of an angle are
// ignored.
constexpr AffineAngle kExactAngles[] = {{0x0000, 1, 0}, {0x4000, 0, 1}, {0x8000, -1, 0}, {0xC0FF, 0, -1}};

TEST_F(BiosHle, BgAffineSetAtExactAngles) {
    // Origin 100.5, 50.25 (24.8), centre 120, 80, scale 1.0 and 2.0; the fractions keep the
    // reference point off the truncation edges.
    constexpr int32_t ox = 0x6480, oy = 0x3240, cx = 120, cy = 80, sx = 0x100, sy = 0x200;
    for (size_t i = 0; i < 4; ++i) {
        // A source entry takes 20 bytes: two words, five halfwords and two bytes of padding. An
        // output entry takes 16: four halfwords and two words.
        const uint32_t entry = kSource + 20 * static_cast<uint32_t>(i);
        poke32(entry, ox);
        poke32(entry + 4, oy);
        poke16(entry + 8, cx);
        poke16(entry + 10, cy);
        poke16(entry + 12, sx);
        poke16(entry + 14, sy);
        poke16(entry + 16, kExactAngles[i].angle);
    }
    EXPECT_EQ(call(14, kSource, kEwram, 4), 4u * 60 + 10);
    for (size_t i = 0; i < 4; ++i) {
        const AffineAngle& a = kExactAngles[i];
        // Both terms of the first row use the horizontal scale and both terms of the second row
        // the vertical one. Different scales make a swapped pair visible.
        const int32_t pa = sx * a.cos, pb = -sx * a.sin, pc = sy * a.sin, pd = sy * a.cos;
        const uint32_t out = kEwram + 16 * static_cast<uint32_t>(i);
        EXPECT_EQ(half_at(out), static_cast<uint16_t>(pa)) << i;
        EXPECT_EQ(half_at(out + 2), static_cast<uint16_t>(pb)) << i;
        EXPECT_EQ(half_at(out + 4), static_cast<uint16_t>(pc)) << i;
        EXPECT_EQ(half_at(out + 6), static_cast<uint16_t>(pd)) << i;
        // The reference point is the origin minus the matrix applied to the centre. For angle 0, x
        // is 0x6480 - 120 * 0x100 = 25728 - 30720 = -4992, stored as 0xFFFFEC80.
        EXPECT_EQ(word_at(out + 8), static_cast<uint32_t>(ox - (cx * pa + cy * pb))) << i;
        EXPECT_EQ(word_at(out + 12), static_cast<uint32_t>(oy - (cx * pc + cy * pd))) << i;
    }
    poke(kEwram, Bytes(16, 0xEE));
    // The count is taken as signed, so 0xFFFFFFFF is -1 and only the base charge of 10 remains.
    EXPECT_EQ(call(14, kSource, kEwram, 0xFFFFFFFF), 10u) << "a negative count sets nothing";
    EXPECT_EQ(word_at(kEwram), 0xEEEEEEEEu);
}

TEST_F(BiosHle, ObjAffineSetAtExactAnglesWithStride) {
    // A negative scale checks that signs carry through the products: at angle 0x4000 the second
    // element is -sx, which is +0x180.
    constexpr int32_t sx = -0x180, sy = 0x80;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t entry = kSource + 8 * static_cast<uint32_t>(i);
        poke16(entry, static_cast<uint16_t>(sx));
        poke16(entry + 2, sy);
        poke16(entry + 4, kExactAngles[i].angle);
    }
    // The stride is the distance in bytes between matrix elements. 2 packs them tightly; 8 is the
    // spacing of object attribute memory, where each element sits among sprite attributes that
    // must survive.
    for (uint32_t stride : {2u, 8u}) {
        poke(kEwram, Bytes(256, 0xEE));
        EXPECT_EQ(call(15, kSource, kEwram, 4, stride), 4u * 40 + 10);
        for (size_t i = 0; i < 4; ++i) {
            const AffineAngle& a = kExactAngles[i];
            // Four elements of `stride` bytes make one matrix, so matrices start 8 bytes apart
            // when packed and 32 bytes apart at stride 8.
            const uint32_t out = kEwram + 4 * stride * static_cast<uint32_t>(i);
            EXPECT_EQ(half_at(out), static_cast<uint16_t>(sx * a.cos)) << i << " stride " << stride;
            EXPECT_EQ(half_at(out + stride), static_cast<uint16_t>(-sx * a.sin)) << i << " stride " << stride;
            EXPECT_EQ(half_at(out + 2 * stride), static_cast<uint16_t>(sy * a.sin)) << i << " stride " << stride;
            EXPECT_EQ(half_at(out + 3 * stride), static_cast<uint16_t>(sy * a.cos)) << i << " stride " << stride;
        }
        // At stride 2 this address holds the second element, so the check makes sense only for the
        // wider spacing.
        if (stride == 8) {
            EXPECT_EQ(half_at(kEwram + 2), 0xEEEEu) << "the halfwords between are kept";
        }
    }
}

// --- bit unpacking --------------------------------------------------------------------------

TEST_F(BiosHle, BitUnPackWidthsAndOffsets) {
    // Units are read from the low bits up and packed from the low bits up. 0xB1 gives bits 1, 0,
    // 0, 0, 1, 1, 0, 1; adding 1 to the nonzero ones makes nibbles 2, 0, 0, 0, 2, 2, 0, 2, which
    // is 0x20220002. Bit 31 of the offset extends the addition to zero units, so those become 1
    // and the word is 0x21221112.
    const struct {
        Bytes source;
        uint8_t source_width, dest_width;
        uint32_t offset;
        std::vector<uint32_t> words;
    } cases[] = {
        {{0xB1}, 1, 4, 1, {0x20220002}},
        {{0xB1}, 1, 4, 0x80000001, {0x21221112}},
        {{0xE4, 0x1B}, 2, 8, 0, {0x03020100, 0x00010203}},
        {{0x12, 0x00}, 4, 16, 0x10, {0x00110012, 0x00000000}},
        {{0x80, 0x00}, 8, 32, 0x7FFFFFF0, {0x80000070, 0x00000000}},
        {{0x80, 0x00}, 8, 32, 0x80000002, {0x00000082, 0x00000002}},
        {{0xC3, 0x3C, 0xFF, 0x00}, 8, 8, 0, {0x00FF3CC3}},
    };
    for (const auto& c : cases) {
        poke(kSource, c.source);
        // The parameter block is a halfword with the source length in bytes, one byte each for the
        // source and destination widths, and a word with the offset and its flag.
        poke16(kInfo, static_cast<uint16_t>(c.source.size()));
        bus_write_u8(kInfo + 2, c.source_width);
        bus_write_u8(kInfo + 3, c.dest_width);
        poke32(kInfo + 4, c.offset);
        poke(kEwram, Bytes(64, kFill));
        EXPECT_EQ(call(16, kSource, kEwram, kInfo), 45u);
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(word_at(kEwram + 4 * static_cast<uint32_t>(i)), c.words[i])
                << int{c.source_width} << "->" << int{c.dest_width} << " word " << i;
        EXPECT_EQ(g_cpu.r[0], kSource + c.source.size());
        // R1 advances by whole words written, and R0 above by the source bytes read.
        EXPECT_EQ(g_cpu.r[1], kEwram + 4 * c.words.size());
    }
}

TEST_F(BiosHle, BitUnPackKeepsAPartialWordAndRefusesOddWidths) {
    poke(kSource, {0xFF});
    poke16(kInfo, 1);
    bus_write_u8(kInfo + 2, 2);
    bus_write_u8(kInfo + 3, 4);
    poke32(kInfo + 4, 0);
    poke(kEwram, Bytes(8, 0xEE));
    call(16, kSource, kEwram, kInfo);
    // One byte holds four 2-bit units, which widen to 4 * 4 = 16 bits. Output is stored only as
    // full words, so these bits are dropped and R1 doesn't move, though R0 has passed the byte.
    EXPECT_EQ(word_at(kEwram), 0xEEEEEEEEu) << "16 bits never fill a word";
    EXPECT_EQ(g_cpu.r[0], kSource + 1);
    EXPECT_EQ(g_cpu.r[1], kEwram);
    // Each pair has a width that isn't accepted: 3, 16 or 0 as source, 3 or 64 as destination.
    // Such a call charges its usual 45 but reads and writes no data, so both addresses stay put.
    for (auto [sw, dw] : {std::pair{3, 4}, {2, 3}, {16, 32}, {1, 64}, {0, 8}}) {
        bus_write_u8(kInfo + 2, static_cast<uint8_t>(sw));
        bus_write_u8(kInfo + 3, static_cast<uint8_t>(dw));
        EXPECT_EQ(call(16, kSource, kEwram, kInfo), 45u) << sw << "->" << dw;
        EXPECT_EQ(word_at(kEwram), 0xEEEEEEEEu) << sw << "->" << dw;
        EXPECT_EQ(g_cpu.r[0], kSource);
        EXPECT_EQ(g_cpu.r[1], kEwram);
    }
}

// --- decompression --------------------------------------------------------------------------

enum class Codec { kLz77, kRl, kHuffman4, kHuffman8, kDiff8, kDiff16 };

struct RoundTrip {
    Codec codec;
    uint32_t swi;
    bool vram;
};

constexpr RoundTrip kRoundTrips[] = {
    {Codec::kLz77, 17, false},    {Codec::kLz77, 18, true},     {Codec::kRl, 20, false},
    {Codec::kRl, 21, true},       {Codec::kHuffman4, 19, false}, {Codec::kHuffman8, 19, false},
    {Codec::kDiff8, 22, false},   {Codec::kDiff8, 23, true},    {Codec::kDiff16, 24, false},
};

Bytes encode(Codec codec, const Bytes& data, bool vram) {
    switch (codec) {
    // A minimum distance of 2 is needed for VRAM, where bytes are stored in pairs: a copy from one
    // back could ask for a byte still waiting for its partner.
    case Codec::kLz77: return kvtest::lz77_encode(data, vram ? 2 : 1);
    case Codec::kRl: return kvtest::rl_encode(data);
    case Codec::kHuffman4: return kvtest::huffman_encode(data, 4);
    case Codec::kHuffman8: return kvtest::huffman_encode(data, 8);
    case Codec::kDiff8: return kvtest::diff_encode(data, 1);
    case Codec::kDiff16: return kvtest::diff_encode(data, 2);
    }
    // Reached only with a value outside the enum; the round-trip test asserts that the packed data
    // isn't empty.
    return {};
}

// The destination after a call on a fill of kFill, as the formats define it: Huffman writes
// whole words and RL pads to a word with zeros; in VRAM a trailing byte at an even address is
// dropped by LZ77 and RL, and Diff8 pairs it with the encoder's closing zero difference; odd
// 16-bit data ends in a zero high byte.
Bytes expected_image(Codec codec, bool vram, const Bytes& data, size_t length) {
    const size_t size = data.size();
    // The size rounded down to a halfword, up to a halfword and up to a word. For 7 bytes these
    // are 6, 8 and 8; for 1 byte they are 0, 2 and 4.
    const size_t even = size & ~size_t{1};
    const size_t halves = (size + 1) & ~size_t{1};
    const size_t words = (size + 3) & ~size_t{3};
    Bytes out(length, kFill);
    auto copy = [&](size_t n) { std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), out.begin()); };
    auto zero = [&](size_t from, size_t to) {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), 0);
    };
    switch (codec) {
    case Codec::kLz77: copy(vram ? even : size); break;
    case Codec::kRl:
        copy(vram ? even : size);
        // In VRAM the halfword with the dropped byte is never stored, so padding starts after it.
        // For 1 byte, offsets 0 and 1 keep the fill and 2 and 3 become zero.
        zero(vram ? halves : size, words);
        break;
    case Codec::kHuffman4:
    case Codec::kHuffman8:
        copy(size);
        zero(size, words);
        break;
    case Codec::kDiff8:
        copy(size);
        // A zero difference repeats the previous value, so the byte after odd data equals the last
        // data byte.
        if (vram && size != halves) out[size] = data[size - 1];
        break;
    case Codec::kDiff16:
        copy(size);
        zero(size, halves);
        break;
    }
    return out;
}

// R1 after the call, as an offset from the destination.
size_t expected_r1(Codec codec, bool vram, size_t size) {
    const size_t halves = (size + 1) & ~size_t{1};
    const size_t words = (size + 3) & ~size_t{3};
    switch (codec) {
    case Codec::kLz77: return size;
    case Codec::kRl:
    case Codec::kHuffman4:
    case Codec::kHuffman8: return words;
    case Codec::kDiff8: return vram ? halves : size;
    case Codec::kDiff16: return halves;
    }
    return 0;
}

TEST_F(BiosHle, DecompressionRoundTripsInWorkAndVideoRam) {
    for (const RoundTrip& rt : kRoundTrips) {
        // The sizes cover less than a word, odd and even endings, and 4099, just beyond the 4096
        // bytes an LZ77 copy can reach back.
        for (size_t size : {size_t{1}, size_t{2}, size_t{7}, size_t{255}, size_t{1000}, size_t{4099}}) {
            const auto seed = static_cast<uint32_t>(size);
            const Bytes data =
                rt.codec == Codec::kHuffman8 ? random_bytes(size, 40, seed) : kvtest::compressible_data(size, seed);
            const Bytes packed = encode(rt.codec, data, rt.vram);
            ASSERT_FALSE(packed.empty());
            const uint32_t dest = rt.vram ? kVram : kEwram;
            poke(kSource, packed);
            // On the GBA a byte write to background VRAM sets both bytes of its halfword. A
            // uniform fill comes out the same either way. The 16 extra bytes reveal any write past
            // the expected end.
            poke(dest, Bytes(size + 16, kFill));
            call(rt.swi, kSource, dest);
            const std::string what = "swi " + std::to_string(rt.swi) + " size " + std::to_string(size);
            EXPECT_EQ(peek(dest, size + 16), expected_image(rt.codec, rt.vram, data, size + 16)) << what;
            EXPECT_EQ(g_cpu.r[1], dest + expected_r1(rt.codec, rt.vram, size)) << what;
        }
    }
}

TEST_F(BiosHle, DecompressorsEndR0AfterTheSource) {
    // 300 is a multiple of four, so none of the formats ends in a partial output word.
    const Bytes data = kvtest::compressible_data(300, 3);
    const struct {
        uint32_t swi;
        Bytes packed;
    } cases[] = {
        {17, kvtest::lz77_encode(data)},
        {20, kvtest::rl_encode(data)},
        {22, kvtest::diff_encode(data, 1)},
        {24, kvtest::diff_encode(data, 2)},
        {19, kvtest::huffman_encode(data, 4)},
    };
    for (const auto& c : cases) {
        poke(kSource, c.packed);
        call(c.swi, kSource, kEwram);
        // The encoder's output length is the exact distance R0 must move, header included.
        EXPECT_EQ(g_cpu.r[0], kSource + c.packed.size()) << "swi " << c.swi;
    }
}

TEST_F(BiosHle, Lz77ChargesPerTokenAndCopiedByte) {
    // Seven equal bytes give a very short token list, so the charge can be added up by hand: 20
    // for the call, 14 for the flag byte, 32 for each token, and 10 for each copied byte, or 14 in
    // the VRAM call. That makes 158 for call 17 and 200 for call 18.
    const Bytes data(7, 'a');
    poke(kSource, kvtest::lz77_encode(data, 1));
    // Flag byte, a literal and one copy of six bytes.
    EXPECT_EQ(call(17, kSource, kEwram), 20u + 14 + 2 * 32 + 6 * 10);
    EXPECT_EQ(g_cpu.r[3], 0u);
    poke(kSource, kvtest::lz77_encode(data, 2));
    // Two literals and a copy of five bytes from two back.
    EXPECT_EQ(call(18, kSource, kVram), 20u + 14 + 3 * 32 + 5 * 14);
}

// Flag byte 0x40 is read from the top bit: 0 for a literal, then 1 for a copy. In the pair 0xF0
// 0x00 the high nibble gives the length, 15 + 3 = 18, and the other 12 bits the distance, 0 + 1.
// The stated size is tested between tokens, not inside a copy, so 1 + 18 = 19 bytes are written
// and all 8 source bytes are used.
TEST_F(BiosHle, Lz77CopyRunsPastTheStatedSize) {
    // Size 4, then a literal and a copy of 18 bytes from one back.
    poke(kSource, {0x10, 0x04, 0x00, 0x00, 0x40, 'x', 0xF0, 0x00});
    poke(kEwram, Bytes(32, 0xEE));
    call(17, kSource, kEwram);
    EXPECT_EQ(peek(kEwram, 19), Bytes(19, 'x'));
    EXPECT_EQ(byte_at(kEwram + 19), 0xEE);
    EXPECT_EQ(g_cpu.r[1], kEwram + 19);
    EXPECT_EQ(g_cpu.r[0], kSource + 8);
}

TEST_F(BiosHle, HuffmanRefusesBadWidthsAndStopsOnACorruptTree) {
    const Bytes data = kvtest::compressible_data(64, 5);
    Bytes packed = kvtest::huffman_encode(data, 4);
    for (uint8_t width : {1, 3, 5, 7}) {
        // Replaces only the header byte, whose low nibble is the data width. The rest stays valid,
        // so the refusal can come only from the width.
        packed[0] = static_cast<uint8_t>(0x20 | width);
        poke(kSource, packed);
        poke(kEwram, Bytes(8, 0xEE));
        EXPECT_EQ(call(19, kSource, kEwram), 45u) << int{width};
        EXPECT_EQ(word_at(kEwram), 0xEEEEEEEEu) << int{width};
        EXPECT_EQ(g_cpu.r[1], kEwram);
    }
    // A tree of zero nodes never reaches data: every step leads to the next zero pair.
    poke(kSource, Bytes(0x2000, 0));
    // Written after the zeros because it replaces the first word: 0x28 means Huffman with 8-bit
    // data, and the size is 64 bytes. The call must give up by itself, with nothing stored and the
    // same 45 cycles as a refused width.
    poke32(kSource, 0x28 | 64u << 8);
    EXPECT_EQ(call(19, kSource, kEwram), 45u);
    EXPECT_EQ(word_at(kEwram), 0xEEEEEEEEu);
}

// --- boot skip ------------------------------------------------------------------------------

TEST_F(BiosHle, BootSkipLeavesThePostBiosState) {
    // Every register gets a nonzero value beforehand, so the zeros checked below must come from
    // the call.
    for (uint32_t& w : g_cpu.r) w = 0xDEADBEEF;
    for (int i = 0; i < 6; ++i) {
        g_cpu.r13_bank[i] = 0x1300 + i;
        g_cpu.r14_bank[i] = 0x1400 + i;
        g_cpu.spsr[i] = 0x5000 + i;
    }
    // Supervisor mode with both interrupt masks and two condition flags set. The expected 0x1F is
    // system mode with all of those cleared.
    g_cpu.cpsr = 0x600000D3;
    poke32(0x03007FFC, 0x12345678);
    gba::bios_hle_boot_skip(0x08000000, kelvarune::bios_hle_context());
    for (int i = 0; i < 13; ++i) EXPECT_EQ(g_cpu.r[i], 0u) << i;
    EXPECT_EQ(g_cpu.r[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.r[14], 0u);
    EXPECT_EQ(g_cpu.r[15], 0x08000000u);
    EXPECT_EQ(g_cpu.cpsr, 0x1Fu);
    // Bank 0 has to match the live R13, because system mode shares its stack pointer with user
    // mode.
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u);
    // 0x03007FA0 and 0x03007FE0 are the usual GBA stack tops for interrupt and supervisor mode.
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u);
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u);
    EXPECT_EQ(g_cpu.r14_bank[2], 0u);
    EXPECT_EQ(g_cpu.r14_bank[3], 0u);
    for (int i : {1, 4, 5}) {
        EXPECT_EQ(g_cpu.r13_bank[i], 0x1300u + i) << "bank " << i << " is left alone";
        EXPECT_EQ(g_cpu.r14_bank[i], 0x1400u + i);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_cpu.spsr[i], 0x5000u + i);
    // On the GBA this word holds the address of the game's interrupt handler. It lies in IWRAM,
    // which byte_at doesn't cover, so it is read through the bus.
    EXPECT_EQ(bus_read_u32(0x03007FFC), 0u);
}

}  // namespace
