// Bridged RAM code that a game copied out of the cartridge is found by its bytes, so that the
// miss report can propose the [[code_copy]] that translates it.
#include "runtime/core/dispatch/rom_code_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/cpu/arm_cpu_state.h"
#include "runtime/core/dispatch/dispatch_miss.h"
#include "runtime/core/dispatch/miss_bridge.h"
#include "runtime/core/interp/interp_bridge.h"
#include "runtime/selfheal/miss_report.h"
#include "support/machine/bridge_machine.h"

namespace {

using kelvarune::g_machine;
using kelvarune::RomCodeCopy;

// A single 4 KiB image, so offset n in it stands for cartridge address 0x08000000 + n in the
// expectations.
constexpr uint32_t kRomBytes = 0x1000;
// Ten ARM words or twenty Thumb halfwords, and the length that has to be reported for each copy
// that is found.
constexpr uint32_t kRoutineBytes = 40;

// A cartridge of bytes that repeat nowhere, with a zero gap in it for a copy beside cleared RAM.
std::vector<uint8_t> cartridge() {
    std::vector<uint8_t> rom(kRomBytes);
    // i * 13 alone repeats after 256 bytes. The i >> 8 term makes each page differ from the one
    // before: offset 0 gives 0x5A and offset 0x100 gives 0x5B.
    for (uint32_t i = 0; i < kRomBytes; ++i) rom[i] = static_cast<uint8_t>((i * 13) ^ (i >> 8) ^ 0x5A);
    // Zeros at 0x800 to 0x80F and at 0x838 to 0x867 leave the 40 bytes from 0x810 standing alone
    // between them.
    std::fill(rom.begin() + 0x800, rom.begin() + 0x810, 0);
    std::fill(rom.begin() + 0x810 + kRoutineBytes, rom.begin() + 0x840 + kRoutineBytes, 0);
    return rom;
}

struct Case {
    const char* what;
    uint32_t rom_offset;  // of the routine copied
    uint32_t dest;        // where it is copied
    uint32_t pc;          // of the miss
    bool thumb;
    bool found;
};

// The fourth source, 0x102, is two bytes off a word while its destination is on one, so the bytes
// agree at a place where ARM code cannot lie. In the last case the zeros on both sides agree as
// well, so extending the match for as long as bytes are equal would go too far; it has to end at
// 0x810 and 0x838.
constexpr Case kCases[] = {
    {"an ARM routine in IWRAM, missed at its start", 0x100, 0x03000200, 0x03000200, false, true},
    {"the same, missed in its middle", 0x100, 0x03000200, 0x03000210, false, true},
    {"a Thumb routine at a halfword in EWRAM", 0x302, 0x02000402, 0x02000406, true, true},
    {"ARM code whose bytes lie in the ROM only off a word", 0x102, 0x03000200, 0x03000200, false, false},
    {"a routine between cleared RAM and a zero gap in the ROM", 0x810, 0x03001000, 0x03001008, false, true},
};

// TEST_F tests may share this fixture as long as they do not call GetParam(), which has no value
// outside TEST_P.
class RomCodeCopyTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        rom_ = cartridge();
        machine_.load(rom_);
    }
    // Takes work RAM addresses only and checks no bounds: 0x03000000 and up is IWRAM, anything
    // lower is taken as EWRAM.
    uint8_t* ram(uint32_t address) {
        return address >= 0x03000000 ? machine_.bus().iwram + (address - 0x03000000)
                                     : machine_.bus().ewram + (address - 0x02000000);
    }
    void copy(uint32_t rom_offset, uint32_t dest) { std::memcpy(ram(dest), rom_.data() + rom_offset, kRoutineBytes); }

    std::vector<uint8_t> rom_;
    kvtest::BridgeMachine machine_;
};

TEST_P(RomCodeCopyTest, FindsTheWholeCopyAroundTheMiss) {
    const Case& c = GetParam();
    copy(c.rom_offset, c.dest);
    const auto found = kelvarune::find_rom_code_copy(machine_.bus(), c.pc, c.thumb);
    ASSERT_EQ(found.has_value(), c.found) << c.what;
    // The optional is empty in these cases and must not be dereferenced below.
    if (!c.found) return;
    EXPECT_EQ(found->dest, c.dest) << c.what;
    EXPECT_EQ(found->source, 0x08000000 + c.rom_offset) << c.what;
    EXPECT_EQ(found->length, kRoutineBytes) << c.what;
    EXPECT_EQ(found->thumb, c.thumb ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Copies, RomCodeCopyTest, ::testing::ValuesIn(kCases));

TEST_F(RomCodeCopyTest, CodeMadeInRamAndClearedRamAreNoCopy) {
    // These bytes step by 7 (0xE1, 0xE8, 0xEF), unlike those of the cartridge.
    for (uint32_t i = 0; i < kRoutineBytes; ++i) ram(0x03000300)[i] = static_cast<uint8_t>(0xE1 + i * 7);
    EXPECT_FALSE(kelvarune::find_rom_code_copy(machine_.bus(), 0x03000300, false).has_value());
    // Untouched RAM agrees with the zero gaps in the cartridge, so zeros alone must not count as a
    // copy.
    EXPECT_FALSE(kelvarune::find_rom_code_copy(machine_.bus(), 0x03004000, false).has_value());
    EXPECT_FALSE(kelvarune::find_rom_code_copy(machine_.bus(), 0x08000100, false).has_value()) << "not work RAM";
}

// Misses anywhere in one copy give one proposal, however often the code is entered.
TEST_F(RomCodeCopyTest, EachCopyIsNotedOnceAtTheFirstMissesInIt) {
    kelvarune::self_heal_reset();
    copy(0x100, 0x03000200);
    copy(0x302, 0x02000402);
    // Takes the place of the interpreter, because the copied bytes are a test pattern and not a
    // real routine.
    g_runtime_interpret_fallback = [](uint32_t, int, uint32_t, uint64_t) { return 1; };
    testing::internal::CaptureStderr();
    g_cpu.cpsr = kelvarune::kModeSystem;
    // 0x03000210 lies 16 bytes into the ARM copy. It adds no entry of its own, since the map is
    // keyed by the start of the copy.
    for (const uint32_t pc : {0x03000200u, 0x03000210u, 0x03000200u}) runtime_dispatch_miss(pc);
    g_cpu.cpsr = kelvarune::kModeSystem | kelvarune::kCpsrT;
    // Bit 0 of this address is set, yet the miss belongs to the copy that starts at 0x02000402.
    runtime_dispatch_miss(0x02000407);
    testing::internal::GetCapturedStderr();
    // Cleared before the first ASSERT, whose early return would leave the hook set for later
    // tests.
    g_runtime_interpret_fallback = nullptr;
    ASSERT_EQ(g_machine.rom_code_copies.size(), 2u);
    const RomCodeCopy& arm = g_machine.rom_code_copies.at(0x03000200);
    EXPECT_EQ(arm.source, 0x08000100u);
    EXPECT_EQ(arm.length, kRoutineBytes);
    EXPECT_EQ(arm.thumb, 0);
    EXPECT_EQ(g_machine.rom_code_copies.at(0x02000402).thumb, 1);
    // arm refers into the map that this call empties, so it must not be read from here on.
    kelvarune::self_heal_reset();
    EXPECT_TRUE(g_machine.rom_code_copies.empty());
}

}  // namespace
