// DMA started by code that runs from OAM (tests/guest/oam_dma): a routine at 0x07000000 enables
// DMA 1, immediate with the repeat bit set, to copy OAM words to EWRAM and then to VRAM. Repeat
// does not keep an immediate channel enabled, so the second enable starts its transfer too.
// Run by the program interpreted and self-healed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/files/paths.h"
#include "support/files/scratch_dir.h"
#include "support/session/headless_session.h"

namespace {

constexpr size_t kWords = 16;
constexpr size_t kVramSlot = 0;
constexpr size_t kEwramSlot = kWords;
constexpr size_t kReturnedSlot = 2 * kWords;

// Word i of the routine's OAM data.
uint32_t oam_word(size_t i) { return 0xA5000000u + static_cast<uint32_t>(i) * 0x00010101u; }

struct Backend {
    const char* name;
    kvtest::Env env;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class OamDma : public testing::TestWithParam<Backend> {};

TEST_P(OamDma, BothImmediateCopiesArrive) {
    kvtest::ScratchDir dir;
    const std::string trace = dir.file("results.jsonl");
    kvtest::Env env = kvtest::results_trace_env(trace);
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    env.emplace_back("KELVARUNE_HEAL_CACHE", dir.file("cache"));
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("oam_dma")), kvtest::demo_bios(),
                             {"--frames", "10", "--quiet"}, env);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<uint32_t> got = kvtest::results_from_trace(trace, kvtest::kResultsBase, kReturnedSlot + 1);
    ASSERT_EQ(got[kReturnedSlot], 1u) << "the routine in OAM did not return";
    for (size_t i = 0; i < kWords; ++i) {
        EXPECT_EQ(got[kEwramSlot + i], oam_word(i)) << "ewram word " << i;
        EXPECT_EQ(got[kVramSlot + i], oam_word(i)) << "vram word " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backends, OamDma,
    testing::Values(Backend{"interpreted", {}},
                    Backend{"self_healed", {{"KELVARUNE_FORCE_INTERP", ""}, {"KELVARUNE_PRESENT_IN_PLACE", "0"}}}),
    [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
