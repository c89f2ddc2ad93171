// Console rules that outside test programs rely on, run by the program itself through each
// interpreted path: open bus from code in ROM and work RAM, DMA out of OAM, an IRQ handler that
// waits inside itself for longer than any dispatch limit, and Thumb code inside ARM words.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::ScratchDir;

struct Slot {
    const char* what;
    uint32_t value;
};

// Slots of KV_RESULTS that tests/guest/console_rules/rules.s fills.
const Slot kSlots[] = {
    {"open bus, arm in rom: the word after bx lr", 0xE1A0A00A},
    {"open bus, arm in iwram", 0xE1A09009},
    {"open bus, arm in ewram", 0xE1A0B00B},
    {"open bus, thumb in rom: the halfword after bx lr, twice", 0x46D246D2},
    {"open bus, thumb in iwram at an unaligned load: bx lr below, the next halfword above", 0x46C94770},
    {"vram after a dma from oam", 0x1234ABCD},
    {"the waiting irq handler returned", 1},
    {"the thumb branch inside an arm word ran", 1},
};

struct Backend {
    const char* name;
    kvtest::Env env;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class ConsoleRules : public testing::TestWithParam<Backend> {};

TEST_P(ConsoleRules, HoldOnEveryInterpretedPath) {
    KV_REQUIRE_TESTROM("cult-of-gba-bios/bios.bin");
    ScratchDir dir;
    const std::string trace = dir.file("results.jsonl");
    kvtest::Env env = kvtest::results_trace_env(trace);
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("console_rules")), kvtest::cult_bios(),
                             {"--frames", "300", "--bios-skip-intro", "--quiet"}, env, 120);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("abandoning"), std::string::npos) << run.err;
    const std::vector<uint32_t> got = kvtest::results_from_trace(trace, kvtest::kResultsBase, std::size(kSlots));
    for (size_t i = 0; i < std::size(kSlots); ++i) EXPECT_EQ(got[i], kSlots[i].value) << kSlots[i].what;
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ConsoleRules,
    testing::Values(Backend{"forced", {}}, Backend{"forced_without_present_in_place", {{"KELVARUNE_PRESENT_IN_PLACE", "0"}}},
                    Backend{"self_healed", {{"KELVARUNE_FORCE_INTERP", ""}, {"KELVARUNE_PRESENT_IN_PLACE", "0"}}}),
    [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
