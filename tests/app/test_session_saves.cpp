// Battery saves of Flash and EEPROM cartridges: what the guest writes ends in the .sav file and
// comes back at the next start.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

struct Chip {
    const char* program;
    size_t size;
};

// GoogleTest finds this overload through the argument's type and uses it in failure messages;
// without it the parameter would print as raw bytes.
void PrintTo(const Chip& c, std::ostream* os) { *os << c.program; }

class ChipSaves : public testing::TestWithParam<Chip> {};

TEST_P(ChipSaves, GuestWritesEndInTheSaveFileAndComeBack) {
    const Chip& chip = GetParam();
    kvtest::ScratchDir dir;
    const kvtest::Image rom = kvtest::image_at(kvtest::guest(chip.program));
    const std::string save = dir.file("game.sav");
    const std::string trace = dir.file("results.jsonl");
    const std::vector<std::string> args = {"--frames", "40", "--bios-skip-intro", "--save", save};
    const kvtest::ProgramRun first =
        kvtest::run_headless(dir, rom, kvtest::demo_bios(), args, kvtest::results_trace_env(trace));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    std::vector<uint32_t> r = kvtest::results_from_trace(trace, kvtest::kResultsBase, 3);
    EXPECT_EQ(r[2], 0x53415645u) << "the guest finished writing";
    EXPECT_EQ(r[1], 0u) << "a fresh cartridge";
    const std::vector<uint8_t> bytes = kvtest::read_bytes(save);
    ASSERT_EQ(bytes.size(), chip.size);
    // The cast wraps the pattern at 256: i = 36 gives 255 and i = 37 gives 262, stored as 6. As 7
    // is odd, the 256 values are all different, so a shifted or repeated byte shows.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    for (size_t i = 256; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0xFF) << "erased beyond the pattern: " << i;

    // Same folder and same --save path as before, so this run starts from the file the first one
    // left. That is what turns r[1] from 0 into 1.
    const kvtest::ProgramRun second =
        kvtest::run_headless(dir, rom, kvtest::demo_bios(), args, kvtest::results_trace_env(trace));
    ASSERT_EQ(second.exit_code, 0) << second.err;
    r = kvtest::results_from_trace(trace, kvtest::kResultsBase, 3);
    EXPECT_EQ(r[1], 1u) << "the pattern came back from the save file";
    EXPECT_EQ(kvtest::read_bytes(save), bytes);
}

// The size is the exact length the save file must have for that chip. The program name doubles as
// the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Chips, ChipSaves,
                         testing::Values(Chip{"session_flash", 65536}, Chip{"session_eeprom", 8192}),
                         [](const testing::TestParamInfo<Chip>& info) { return std::string(info.param.program); });

}  // namespace
