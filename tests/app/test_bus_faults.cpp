// Bus and interrupt rules run by the program itself with the intro skipped: open bus, the BIOS
// read from outside it, an IRQ handler that halts with IRQs masked, and DMA from OAM to VRAM
// through every channel and start timing.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::ScratchDir;

constexpr uint32_t kMark = 0xE1A06006;            // the word the guest's loads prefetch
constexpr uint32_t kBiosAfterBoot = 0xE129F000;   // the console's BIOS, as it enters the cartridge
constexpr uint32_t kBiosAfterHleSwi = 0xE3A02004; // ... as it returns from an SWI
constexpr uint32_t kMovsPcLr = 0xE1B0F00E;        // the BIOS's SWI return
constexpr uint32_t kSubsPcLr4 = 0xE25EF004;       // its IRQ return

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The word 8 bytes past the only instruction `opcode` in the BIOS image: what the prefetcher
// holds when that instruction leaves the BIOS.
uint32_t word_after(const std::vector<uint8_t>& bios, uint32_t opcode) {
    const auto word = [&](size_t at) {
        return uint32_t(bios[at]) | uint32_t(bios[at + 1]) << 8 | uint32_t(bios[at + 2]) << 16 |
               uint32_t(bios[at + 3]) << 24;
    };
    std::vector<size_t> found;
    for (size_t at = 0; at + 12 <= bios.size(); at += 4) {
        if (word(at) == opcode) found.push_back(at);
    }
    EXPECT_EQ(found.size(), 1u) << std::hex << opcode;
    return found.empty() ? 0 : word(found[0] + 8);
}

struct Backend {
    const char* name;
    kvtest::Env env;
    bool hle;
};

void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

class BusFaults : public testing::TestWithParam<Backend> {};

TEST_P(BusFaults, HoldAfterTheIntroIsSkipped) {
    const std::vector<uint8_t> bios = read_file(kvtest::demo_bios());
    ASSERT_EQ(bios.size(), 0x4000u);
    const uint32_t after_swi = GetParam().hle ? kBiosAfterHleSwi : word_after(bios, kMovsPcLr);
    const struct {
        const char* what;
        uint32_t value;
    } slots[] = {
        {"word at 0x00004000, after the BIOS", kMark},
        {"word at 0x01FFFFFC, the top of the unused space", kMark},
        {"halfword at 0x10000002, above the cartridge: the upper lane", kMark >> 16},
        {"byte at 0xFFFFFFFD: lane 1", (kMark >> 8) & 0xFF},
        {"BIOS word at 0 from outside, after boot", kBiosAfterBoot},
        {"BIOS halfword at 2 from outside", kBiosAfterBoot >> 16},
        {"BIOS byte at 1 from outside", (kBiosAfterBoot >> 8) & 0xFF},
        {"BIOS word at 0 after an SWI", after_swi},
        {"the halting IRQ handler was woken by timer 1 and returned", 1},
        {"BIOS word at 0 after the IRQ returned", word_after(bios, kSubsPcLr4)},
    };
    ScratchDir dir;
    const std::string trace = dir.file("results.jsonl");
    kvtest::Env env = kvtest::results_trace_env(trace);
    env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
    std::vector<std::string> args = {"--frames", "240", "--bios-skip-intro", "--quiet"};
    if (GetParam().hle) args.push_back("--bios-hle");
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, kvtest::image_at(kvtest::guest("bus_faults")), kvtest::demo_bios(), args, env, 120);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("abandoning"), std::string::npos) << run.err;
    constexpr size_t kDmaCases = 12;
    const std::vector<uint32_t> got =
        kvtest::results_from_trace(trace, kvtest::kResultsBase, std::size(slots) + kDmaCases);
    for (size_t i = 0; i < std::size(slots); ++i) {
        EXPECT_EQ(got[i], slots[i].value) << slots[i].what << std::hex << ": got 0x" << got[i];
    }
    const char* const timing[] = {"at once", "at VBlank", "at HBlank"};
    for (uint32_t c = 0; c < kDmaCases; ++c) {
        EXPECT_EQ(got[std::size(slots) + c], 0xA0000003u + 0x100 * c)
            << "DMA " << c / 3 << " from OAM to VRAM started " << timing[c % 3];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Backends, BusFaults,
    testing::Values(Backend{"forced", {}, false},
                    Backend{"self_healed", {{"KELVARUNE_FORCE_INTERP", ""}, {"KELVARUNE_PRESENT_IN_PLACE", "0"}}, false},
                    Backend{"forced_hle", {}, true}),
    [](const testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
