// The hand-written translations of the dispatch fixtures against the interpreter running the
// same guest code: end states, per-instruction fingerprints, yields injected before every
// instruction, the patched template and interrupts through the BIOS vector.
#include <gtest/gtest.h>

#include "support/paths.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "fixture_runner.h"
#include "runtime/dispatch_miss.h"
#include "runtime/runtime_dispatch.h"
#include "runtime/runtime_fingerprint.h"
#include "runtime/runtime_yield.h"
#include "support/fingerprint_diff.h"
#include "support/scratch_dir.h"

namespace {

using kvtest::FixtureEnd;
using kvtest::FixtureOptions;
using kvtest::FixtureRun;

constexpr uint16_t kPowerOnWaits = 0x0000;
constexpr uint16_t kGameWaits = 0x4317;  // ROM 3/1 with the prefetch buffer on, as most games set

// Timer periods in cycles. At these no interrupt becomes pending while a BIOS exception return
// runs with IRQs masked: the translated BIOS ticks such a return before it restores the CPSR,
// so there the interrupt arrives one instruction later than in the interpreter.
constexpr uint16_t kTimerPeriods[] = {150, 188};

uint16_t reload_for(uint16_t period) { return static_cast<uint16_t>(0x10000 - period); }

FixtureEnd translated(const FixtureOptions& options) {
    FixtureRun run(options);
    kvtest::register_fixture_tables();
    EXPECT_TRUE(run.dispatch_to_end());
    return run.end();
}

// Every dispatch misses, and the interpreter runs one instruction per dispatch.
FixtureEnd interpreted(const FixtureOptions& options) {
    FixtureRun run(options);
    kvtest::register_no_tables();
    EXPECT_TRUE(run.dispatch_to_end());
    return run.end();
}

FixtureEnd harness(const FixtureOptions& options) {
    FixtureRun run(options);
    kvtest::register_no_tables();
    EXPECT_TRUE(run.interpret_to_end());
    return run.end();
}

uint32_t word_at(const std::vector<uint8_t>& iwram, uint32_t address) {
    uint32_t v = 0;
    std::memcpy(&v, &iwram[address & 0x7FFF], sizeof v);
    return v;
}

TEST(TranslatedFixtures, MatchTheGuestImageAndTheBios) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    EXPECT_EQ(kvtest::fixture_layout_error(), "");
}

class FixtureWaits : public ::testing::TestWithParam<uint16_t> {};

TEST_P(FixtureWaits, TranslatedCodeEndsAsTheInterpreter) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const FixtureOptions options{GetParam(), 0};
    const FixtureEnd t = translated(options);
    EXPECT_EQ(kvtest::describe_difference(t, interpreted(options)), "");
    EXPECT_EQ(kvtest::describe_difference(t, harness(options)), "");
    // What the guest program computes: 3 << 4, that plus 10 + 9 + ... + 1, and 0x1F0 * 55.
    EXPECT_EQ(word_at(t.iwram, 0x03001000), 48u);
    EXPECT_EQ(word_at(t.iwram, 0x03001004) & 0xFFFF, 103u);
    EXPECT_EQ(word_at(t.iwram, 0x03001008), 0x1F0u * 55);
}

TEST_P(FixtureWaits, EveryInstructionLeavesTheSameFingerprint) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const FixtureOptions options{GetParam(), 0, true};
    kvtest::ScratchDir dir;
    translated(options);
    ASSERT_GT(runtime_fp_save_file(dir.file("translated.gfp").c_str()), 0u);
    interpreted(options);
    ASSERT_GT(runtime_fp_save_file(dir.file("interpreted.gfp").c_str()), 0u);
    EXPECT_EQ(kvtest::diff_fingerprint_files(dir.file("translated.gfp"), dir.file("interpreted.gfp")).report, "");
}

INSTANTIATE_TEST_SUITE_P(Waitcnt, FixtureWaits, ::testing::Values(kPowerOnWaits, kGameWaits));

// The second call patches the routine's third instruction from inside the routine: the
// template runs its first two and dispatches the third, which then matches no template.
TEST(TranslatedFixtures, PatchedTemplateRunsUpToThePatchAndDispatchesIt) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    static std::vector<uint32_t> entries;
    entries.clear();
    FixtureRun run;
    kvtest::register_fixture_tables();
    g_runtime_fn_entry_hook = [](uint32_t entry) { entries.push_back(entry); };
    ASSERT_TRUE(run.dispatch_to_end());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), 0x03002000u), 2);
    ASSERT_EQ(kelvarune::g_misses.size(), 2u);
    EXPECT_EQ(kelvarune::g_misses.begin()->first, 0x03002004u);
    EXPECT_EQ(kelvarune::g_misses.rbegin()->first, 0x03002006u);
    EXPECT_EQ(run.end().cpu.r[1], 0x03002004u);
}

// Asked before every instruction and at every dispatch; answers yes once, at question `at`.
struct ForcedYield {
    static uint64_t asked;
    static uint64_t at;
    static uint32_t pc;

    static int hook(uint32_t question_pc, int) {
        if (++asked != at) return 0;
        pc = question_pc;
        return 1;
    }
};

uint64_t ForcedYield::asked = 0;
uint64_t ForcedYield::at = 0;
uint32_t ForcedYield::pc = 0;

FixtureEnd translated_with_forced_yield(const FixtureOptions& options, uint64_t at) {
    FixtureRun run(options);
    kvtest::register_fixture_tables();
    ForcedYield::asked = 0;
    ForcedYield::at = at;
    ForcedYield::pc = 0;
    g_runtime_force_interp_hook = ForcedYield::hook;
    EXPECT_TRUE(run.dispatch_to_end()) << "yield at question " << at;
    return run.end();
}

// A yield before any instruction, resumed by dispatching R15, changes nothing. A yes at a
// dispatch runs that one instruction in the interpreter instead, which must not either.
void expect_yields_change_nothing(const FixtureOptions& options) {
    const FixtureEnd reference = translated_with_forced_yield(options, 0);
    const uint64_t questions = ForcedYield::asked;
    ASSERT_GT(questions, 200u);
    std::set<uint32_t> yielded_at;
    for (uint64_t k = 1; k <= questions; ++k) {
        const FixtureEnd end = translated_with_forced_yield(options, k);
        yielded_at.insert(ForcedYield::pc);
        const std::string diff = kvtest::describe_difference(reference, end);
        ASSERT_EQ(diff, "") << "yield at question " << k << " of " << questions << ", pc 0x" << std::hex
                            << ForcedYield::pc;
    }
    // Between the halves of a Thumb BL pair, and inside the template copy.
    EXPECT_EQ(yielded_at.count(0x0800020E), 1u);
    EXPECT_EQ(yielded_at.count(0x03002002), 1u);
}

TEST(TranslatedFixtures, YieldBeforeAnyInstructionChangesNothing) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_yields_change_nothing({kGameWaits, 0});
}

TEST(TranslatedFixtures, YieldBeforeAnyInstructionOfAnInterruptedRunChangesNothing) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    expect_yields_change_nothing({kGameWaits, reload_for(kTimerPeriods[0])});
}

class FixtureInterrupts : public ::testing::TestWithParam<uint16_t> {};

// Timer 0 interrupts all through the run: in Thumb and ARM game code, in the BIOS's Div in
// System mode and in the template copy. Each enters the BIOS at 0x18, runs the game's handler
// at [0x03FFFFFC] and returns through SUBS PC, LR, #4.
TEST_P(FixtureInterrupts, InterruptedTranslatedCodeEndsAsTheInterpreter) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const FixtureOptions options{kGameWaits, reload_for(GetParam())};
    const FixtureEnd t = translated(options);
    EXPECT_EQ(kvtest::describe_difference(t, interpreted(options)), "");
    ASSERT_FALSE(t.irqs.empty());
    EXPECT_EQ(word_at(t.iwram, kvtest::kFixtureIrqCount), t.irqs.size());
    bool in_bios = false, in_arm = false, in_template = false;
    for (const RuntimeIrqLogEntry& irq : t.irqs) {
        EXPECT_EQ(irq.source, 0x0008u);
        in_bios = in_bios || irq.ret < 0x4000;
        in_arm = in_arm || ((irq.cpsr & 0x20) == 0 && irq.ret >= 0x08000000);
        in_template = in_template || (irq.ret >> 24) == 0x03;
    }
    EXPECT_TRUE(in_bios && in_arm && in_template) << "the timer period no longer reaches the BIOS, ARM and RAM code";
}

// Every register ends as in the run without interrupts, banked ones included, except the IRQ
// bank's R14 and SPSR, which each entry sets, and the copies of the live System registers
// (bank 0 and the non-FIQ R8-R12), which only mean something once System mode is left.
TEST_P(FixtureInterrupts, InterruptsLeaveTheRegistersAsTheyFoundThem) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    const FixtureEnd quiet = translated({kGameWaits, 0});
    FixtureEnd busy = translated({kGameWaits, reload_for(GetParam())});
    ASSERT_GT(busy.irqs.size(), 2u);
    busy.cpu.r14_bank[2] = quiet.cpu.r14_bank[2];
    busy.cpu.spsr[2] = quiet.cpu.spsr[2];
    busy.cpu.r13_bank[0] = quiet.cpu.r13_bank[0];
    busy.cpu.r14_bank[0] = quiet.cpu.r14_bank[0];
    std::copy(std::begin(quiet.cpu.user_r8_r12), std::end(quiet.cpu.user_r8_r12), busy.cpu.user_r8_r12);
    // Time, the handler, its counter and its stack frames are what interrupts leave behind.
    busy.cycles = quiet.cycles;
    busy.irqs.clear();
    std::copy(quiet.iwram.begin() + 0x1010, quiet.iwram.begin() + 0x1014, busy.iwram.begin() + 0x1010);
    std::copy(quiet.iwram.begin() + 0x7F00, quiet.iwram.end(), busy.iwram.begin() + 0x7F00);
    EXPECT_EQ(kvtest::describe_difference(busy, quiet), "");
}

INSTANTIATE_TEST_SUITE_P(TimerPeriod, FixtureInterrupts, ::testing::ValuesIn(kTimerPeriods));

// Across many timer periods the interpreter and the translation still end alike, even where an
// interrupt arrives an instruction later after a BIOS exception return.
TEST(TranslatedFixtures, InterruptedRunsEndAlikeForEveryTimerPeriod) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    for (uint16_t period = 140; period <= 420; period += 7) {
        const FixtureOptions options{kGameWaits, reload_for(period)};
        FixtureEnd t = translated(options);
        FixtureEnd i = interpreted(options);
        EXPECT_EQ(t.irqs.size(), i.irqs.size()) << "period " << period;
        t.irqs.clear();
        i.irqs.clear();
        ASSERT_EQ(kvtest::describe_difference(t, i), "") << "period " << period;
    }
}

}  // namespace
