#include <gtest/gtest.h>

#include "program_session.h"

namespace {

using apptest::ProgramSession;

const std::string kNoBios =
    "[kelvarune:runtime] BIOS resolution failed: GBA BIOS: no file could be used, and no dialog can be shown to pick one.\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HelpRequest : public testing::TestWithParam<Case> {};

TEST_P(HelpRequest, PrintsUsageAndRunsNothingElse) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run(GetParam().args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, apptest::kUsage);
    EXPECT_EQ(run.err, "");
    // The session would have remembered the files it looked for.
    EXPECT_FALSE(session.dir.exists("bios.cfg"));
}

INSTANTIATE_TEST_SUITE_P(
    Program, HelpRequest,
    testing::Values(Case{"long", {"--help"}}, Case{"short", {"-h"}}, Case{"after_rom_path", {"--rom", "game.gba", "-h"}},
                    Case{"as_rom_value", {"--rom", "--help"}}, Case{"as_bios_value", {"--bios", "-h"}},
                    Case{"after_bad_option", {"--scale", "bogus", "--help"}},
                    Case{"after_config_path", {"other.toml", "-h"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class NotHelp : public testing::TestWithParam<Case> {};

// Only the exact texts ask for help; everything else reaches the session, which rejects it.
TEST_P(NotHelp, IsAnUnknownArgument) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run(GetParam().args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "[kelvarune:runtime] unknown argument " + GetParam().args.back() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Program, NotHelp,
                         testing::Values(Case{"dash_help", {"-help"}}, Case{"h_and_more", {"-hx"}},
                                         Case{"upper_h", {"-H"}}, Case{"upper_help", {"--HELP"}},
                                         Case{"joined_value", {"--help=1"}}, Case{"three_dashes", {"---help"}},
                                         Case{"double_dash_h", {"--h"}}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Program, NearMissInValuePositionIsTheValue) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run({"--rom", "-help"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(apptest::without_mods_note(run.err), kNoBios);
}

// Without a launcher window the game starts as if the launcher could not open.
TEST(Program, NoArgumentsStartTheSession) {
    ProgramSession session;
    const kvtest::ProgramRun run = session.run({});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(apptest::without_mods_note(run.err), kNoBios);
}

TEST(Program, LauncherSwitchesNeverReachTheSession) {
    ProgramSession session;
    const kvtest::ProgramRun alone = session.run({"--no-launcher", "--launcher"});
    EXPECT_EQ(apptest::without_mods_note(alone.err), kNoBios);
    const kvtest::ProgramRun with_other = session.run({"--launcher", "--bogus", "--no-launcher"});
    EXPECT_EQ(with_other.err, "[kelvarune:runtime] unknown argument --bogus\n");
}

}  // namespace
