// Outside test suites run on the interpreter over a flat bus with the replacement BIOS.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/machine/interp_harness.h"
#include "support/files/paths.h"

namespace {

using kvtest::FlatMachine;
using kvtest::RunResult;

constexpr uint64_t kSuiteBudget = 2'000'000;  // the suites finish in about 91,000 instructions
constexpr uint64_t kFuzzBudget = 60'000'000;  // FuzzARM finishes in about 30,000,000
constexpr uint32_t kArmNop = 0xE1A00000;      // mov r0, r0

struct Patch {
    uint32_t addr;
    uint32_t word;
};

std::vector<uint8_t> load_rom(const std::string& relative, const std::vector<Patch>& patches = {}) {
    std::vector<uint8_t> rom = kvtest::read_bytes(kvtest::testrom(relative));
    for (const Patch& p : patches) {
        const uint32_t offset = p.addr - 0x08000000;
        if (offset + 4 > rom.size()) {
            ADD_FAILURE() << relative << ": patch outside the image at 0x" << std::hex << p.addr;
            continue;
        }
        for (int i = 0; i < 4; ++i) rom[offset + i] = static_cast<uint8_t>(p.word >> (8 * i));
    }
    return rom;
}

std::string describe(FlatMachine& m, const RunResult& r) {
    char line[96];
    std::snprintf(line, sizeof line, "stop %d after %llu instructions at 0x%08x\n", static_cast<int>(r.stop),
                  static_cast<unsigned long long>(r.instructions), r.pc);
    return line + m.harness.recent_trace();
}

// Runs a suite until it parks (or reaches `breakpoint`) and checks the number of the failing
// test it holds in R12 (0: none failed).
void expect_failing_test(const std::string& rom, const std::vector<Patch>& patches, uint32_t test,
                         uint32_t breakpoint = kvtest::kNoBreakpoint) {
    FlatMachine m(load_rom(rom, patches));
    const RunResult r = m.harness.run(kSuiteBudget, breakpoint);
    const RunResult::Stop want =
        breakpoint == kvtest::kNoBreakpoint ? RunResult::Stop::PcLoop : RunResult::Stop::Breakpoint;
    ASSERT_EQ(r.stop, want) << describe(m, r);
    EXPECT_EQ(m.harness.cpu().r[12], test) << rom;
}

// Runs a suite that ends in the BIOS's undefined-instruction loop, entered from `return_address`,
// with no test failed before.
void expect_undefined_handler(const std::string& rom, const std::vector<Patch>& patches, uint32_t return_address) {
    FlatMachine m(load_rom(rom, patches));
    const RunResult r = m.harness.run(kSuiteBudget);
    ASSERT_EQ(r.stop, RunResult::Stop::PcLoop) << describe(m, r);
    EXPECT_EQ(r.pc, 0x00000174u);
    EXPECT_EQ(m.harness.cpu().cpsr.mode, armv4t::kModeUndefined);
    EXPECT_EQ(m.harness.cpu().r[14], return_address);
    EXPECT_EQ(m.harness.cpu().r[12], 0u) << "no earlier test failed";
}

TEST(InterpreterRoms, ReplacementBiosIsPresent) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ASSERT_EQ(kvtest::read_bytes(kvtest::replacement_bios_path()).size(), 0x4000u);
}

TEST(InterpreterRoms, JsmolkaThumbPassesAll) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    FlatMachine m(load_rom("jsmolka-gba-tests/thumb/thumb.gba"));
    const RunResult r = m.harness.run(kSuiteBudget);
    ASSERT_EQ(r.stop, RunResult::Stop::PcLoop) << describe(m, r);
    EXPECT_EQ(m.harness.cpu().r[7], 0u) << "first failing test";
}

// Test 234 is CMP PC, R0 in FIQ mode with SPSR = System: the SPSR becomes the CPSR.
TEST(InterpreterRoms, JsmolkaArmPassesAll) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_failing_test("jsmolka-gba-tests/arm/arm.gba", {}, 0);
}

// Test 254 writes the SPSR in System mode and reads it back. System mode has no SPSR of its own:
// the write changes nothing and the read gives slot 0, which the test does not expect.
TEST(InterpreterRoms, Png183ArmStopsAtTheSpsrOfSystemMode) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_failing_test("png183-gba-tests/arm/arm.gba", {}, 254);
}

// With the failure branch of test 254 removed, the rest of the extended ARM suite passes: R15
// offsets of LDR/STR, write-back into R15 and the privileged compares with R15 as destination.
TEST(InterpreterRoms, Png183ArmPassesEveryOtherTest) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_failing_test("png183-gba-tests/arm/arm.gba", {{0x08000DA8, kArmNop}}, 0);
}

// Multiply operands are read from the register file, where R15 is the instruction's own
// address; the console reads it 8 bytes ahead. Tests 322-328 use R15 as an operand.
TEST(InterpreterRoms, Png183MultiplyStopsAtPcOperand) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_failing_test("png183-gba-tests/arm/multiply.gba", {}, 322);
}

// With the failure branches of tests 322-328 removed, the rest passes, including the
// multiplies whose destination is R15 (the console drops that write).
TEST(InterpreterRoms, Png183MultiplyPassesEveryOtherTest) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const std::vector<Patch> skip = {{0x080004BC, kArmNop}, {0x080004F0, kArmNop}, {0x08000524, kArmNop},
                                     {0x08000558, kArmNop}, {0x0800058C, kArmNop}, {0x080005C0, kArmNop},
                                     {0x080005F4, kArmNop}};
    expect_failing_test("png183-gba-tests/arm/multiply.gba", skip, 0);
}

// SWP operands are read from the register file too: test 454 stores R15 (the console
// stores it + 12).
TEST(InterpreterRoms, Png183DataSwapStopsAtPcOperand) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_failing_test("png183-gba-tests/arm/data_swap.gba", {}, 454);
}

// Past the R15-operand tests 454 and 456 the suite runs SWP with bits 20, 21 and 23 set,
// which the console ignores. Our decoder takes only the canonical SWP encoding, so that word
// is undefined: the run ends in the BIOS's undefined-instruction loop.
TEST(InterpreterRoms, Png183DataSwapEndsInUndefinedHandlerAtNonCanonicalSwap) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_undefined_handler("png183-gba-tests/arm/data_swap.gba", {{0x080001EC, kArmNop}, {0x08000258, kArmNop}},
                             0x08000284u);
}

// All R15-offset tests pass; then the suite probes the doubleword-transfer encodings of
// later architectures, which are undefined here (STRD-shaped word at 0x080004F8).
TEST(InterpreterRoms, Png183HalfwordTransferEndsInUndefinedHandlerAtDoublewordEncoding) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_undefined_handler("png183-gba-tests/arm/halfword_transfer.gba", {}, 0x080004FCu);
}

// The console ignores bits 5, 6, 21 and 12-19 of BX. Our decoder takes BX only in its
// canonical form, so 0xE12F1F10 (test 60, Rd field 1) is MSR CPSR_fc, R0: R0 holds an
// address with bit 5 set, which lands in the T bit, and the suite runs off in Thumb state.
TEST(InterpreterRoms, Png183BranchesTakesNonCanonicalBxAsMsr) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    FlatMachine m(load_rom("png183-gba-tests/arm/branches.gba"));
    const RunResult r = m.harness.run(kSuiteBudget, 0x08000168);
    ASSERT_EQ(r.stop, RunResult::Stop::Breakpoint) << describe(m, r);
    const armv4t::CPUState& cpu = m.harness.cpu();
    EXPECT_EQ(cpu.r[12], 60u);
    EXPECT_TRUE(cpu.thumb);
    EXPECT_EQ(cpu.cpsr.pack(), 0x00000070u) << "flags and control byte of R0 = 0x08000170";
}

class FuzzArmRom : public ::testing::TestWithParam<const char*> {};

// Pass: the ROM parks at 0x080000F0; a failure dumps "AAAA" or "TTTT" at the start of EWRAM
// and waits for a key.
TEST_P(FuzzArmRom, PassesAllCases) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    FlatMachine m(load_rom(std::string("fuzzarm/") + GetParam() + ".gba"));
    const RunResult r = m.harness.run(kFuzzBudget);
    const uint32_t dump = m.bus.read32(0x02000000);
    EXPECT_NE(dump, 0x41414141u) << "failed an ARM case";
    EXPECT_NE(dump, 0x54545454u) << "failed a Thumb case";
    ASSERT_EQ(r.stop, RunResult::Stop::PcLoop) << describe(m, r);
    EXPECT_EQ(r.pc, 0x080000F0u);
}

INSTANTIATE_TEST_SUITE_P(InterpreterRoms, FuzzArmRom,
                         ::testing::Values("ARM_DataProcessing", "ARM_Any", "THUMB_DataProcessing", "THUMB_Any",
                                           "FuzzARM"));

}  // namespace
