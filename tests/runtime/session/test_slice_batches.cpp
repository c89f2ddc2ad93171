// Forced interpretation runs slices in batches where nothing between slices could differ. A run
// that records its input goes slice by slice (the recorder looks at the keys after every slice),
// so each program here runs both ways and must print the same status lines and leave the same
// picture, memory trace and save: --frames and --steps budgets that end mid-frame, halts with
// interrupts, scripted keys with and without present-in-place, and a battery save.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/session/headless_session.h"
#include "support/files/paths.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::Env;
using kvtest::ScratchDir;

struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    Env env;
    const char* save;  // the battery save a run leaves, or null
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kSaveArgs = {"--frames", "80", "--save", "game.sav"};

const Case kCases[] = {
    {"demo_frames", "session_demo", {"--frames", "30"}, {}, nullptr},
    {"demo_steps_mid_frame", "session_demo", {"--frames", "30", "--steps", "7777"}, {}, nullptr},
    {"demo_no_frames", "session_demo", {"--frames", "0"}, {}, nullptr},
    {"hblank_halts", "hblank_affine", {"--frames", "20", "--bios-skip-intro"}, {}, nullptr},
    {"hblank_steps_mid_frame", "hblank_affine", {"--frames", "20", "--steps", "333"}, {}, nullptr},
    {"keys_scripted", "window_keys", {"--frames", "60"}, {{"KELVARUNE_DEMO_INPUT", "walk"}}, nullptr},
    {"keys_without_present_in_place",
     "window_keys",
     {"--frames", "60"},
     {{"KELVARUNE_PRESENT_IN_PLACE", "0"}},
     nullptr},
    {"sram_save", "session_sram", kSaveArgs, {}, "game.sav"},
    {"flash_save", "session_flash", kSaveArgs, {}, "game.sav"},
    {"eeprom_save", "session_eeprom", kSaveArgs, {}, "game.sav"},
};

// The status output without the lines that name the input recorder.
std::string without_recorder_lines(const std::string& out) {
    std::istringstream in(out);
    std::string kept, line;
    while (std::getline(in, line))
        if (line.find("input_record") == std::string::npos) kept += line + "\n";
    return kept;
}

struct Outcome {
    std::string out;
    std::string picture;
    std::string trace;
    std::string save;
};

Outcome run_once(const Case& c, bool slice_by_slice) {
    ScratchDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--dump-png", "shot.png"});
    Env env = kvtest::results_trace_env("results.jsonl");
    env.insert(env.end(), c.env.begin(), c.env.end());
    if (slice_by_slice) env.push_back({"KELVARUNE_INPUT_RECORD", "keys.txt"});
    const kvtest::ProgramRun run =
        kvtest::run_headless(dir, kvtest::image_at(kvtest::guest(c.program)), kvtest::demo_bios(), args, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (slice_by_slice) {
        EXPECT_TRUE(dir.exists("keys.txt")) << "the recorder ran";
    }
    return {without_recorder_lines(run.out), dir.read("shot.png"), dir.read("results.jsonl"),
            c.save ? dir.read(c.save) : std::string()};
}

class SliceBatches : public testing::TestWithParam<Case> {};

TEST_P(SliceBatches, MatchSliceBySlice) {
    const Case& c = GetParam();
    const Outcome batched = run_once(c, false);
    const Outcome single = run_once(c, true);
    ASSERT_NE(batched.out.find("final_pc="), std::string::npos) << batched.out;
    EXPECT_EQ(batched.out, single.out);
    EXPECT_FALSE(batched.picture.empty());
    EXPECT_TRUE(batched.picture == single.picture) << "the final pictures differ";
    EXPECT_EQ(batched.trace, single.trace);
    if (c.save) {
        EXPECT_FALSE(batched.save.empty()) << "the run left its save";
        EXPECT_TRUE(batched.save == single.save) << "the saves differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SliceBatches, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
