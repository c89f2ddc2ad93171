// Runs with KELVARUNE_BIOS_HLE=0, KELVARUNE_BIOS_HLE_KEEP_INTRO=yes, KELVARUNE_BIOS_SKIP_INTRO=0,
// KELVARUNE_RESIZE_VIEW=1, KELVARUNE_TOUCH_EMULATION=1, KELVARUNE_VIEW_DENSITY= (empty),
// KELVARUNE_TCP_OBSERVE=8080junk, KELVARUNE_VIEW_ZOOM=2.5 and KELVARUNE_SAVE_TYPE=FLASH1M.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/config/game_config.h"
#include "args_dump.h"
#include "runtime/config/save_config.h"
#include "support/files/scratch_dir.h"

namespace {

// Every layer in start-up's order: launch description, file, command line, environment.
kelvarune::Args layered(const std::string& file, bool resize_view_from_env) {
    // The last argument is the config file as a positional; the options before it give the
    // environment something to override. argc has to match the number of entries.
    const char* argv[] = {"ThornvaleRecomp", "--bios-hle", "--view-density", "--tcp-observe", "9000", file.c_str()};
    const int argc = 6;
    kelvarune::Args args = kelvarune::default_args(run_options("Thornvale", "ABC", 0));
    // The scan has to come before load_config, because it finds the file that load_config reads.
    // The full parse waits until after the file, so that options given on the command line replace
    // the file's values.
    kelvarune::scan_config_path(argc, argv, args);
    std::string error;
    EXPECT_TRUE(kelvarune::load_config(args, &error)) << error;
    EXPECT_TRUE(kelvarune::parse_cli(argc, argv, args, &error)) << error;
    // Runs last, so a usable variable replaces whatever the three earlier layers left.
    kelvarune::apply_environment(args, resize_view_from_env);
    return args;
}

}  // namespace

TEST(SessionEnvironment, OverridesTheCommandLineAndTheFile) {
    kvtest::ScratchDir dir;
    const std::string file = dir.write("game.toml", "[bios]\nhle = true\nskip_intro = true\n[video]\nresize_view = 0\n");
    // Passing true lets KELVARUNE_RESIZE_VIEW=1 replace the file's resize_view = 0.
    const kelvarune::Args a = layered(file, true);
    EXPECT_FALSE(a.bios_hle);            // "0" beats --bios-hle and the file
    EXPECT_TRUE(a.bios_hle_keep_intro);  // any value not starting with '0'
    EXPECT_EQ(a.bios_skip_intro, 0);     // beats the file's skip_intro
    EXPECT_TRUE(a.resize_view);
    EXPECT_TRUE(a.touch_emulation);
    EXPECT_TRUE(a.view_density);  // an empty variable leaves --view-density alone
    // Reading stops at the first character that is not a digit, so "8080junk" counts as 8080 and
    // replaces the 9000 of the command line.
    EXPECT_EQ(a.tcp_observe_port, 8080);
    EXPECT_FLOAT_EQ(a.view_zoom, 2.5f);
    // No later layer sets this hash: it is the launch description's "ABC" in lower case.
    EXPECT_EQ(a.rom_sha1, "abc");
}

TEST(SessionEnvironment, ResizeViewOnlyWhenTheGameLeavesItToTheEnvironment) {
    kvtest::ScratchDir dir;
    const std::string file = dir.write("game.toml", "[video]\nresize_view = 0\n");
    // The variable is set to 1 in this run as well, but with false passed in, the file's 0 stands.
    EXPECT_FALSE(layered(file, false).resize_view);
}

TEST(SessionEnvironment, SaveTypeVariableWinsOverConfigAndHeader) {
    kelvarune::SaveConfiguration out{};
    std::string error;
    // Three sources disagree here: SRAM detected, EEPROM configured, FLASH1M in the environment.
    // The size of 0 asks for the default of the type that wins, 128 * 1024 = 131072.
    ASSERT_TRUE(kelvarune::resolve_save_configuration(gba::SaveType::Sram, gba::SaveType::Eeprom, 0,
                                                      std::getenv("KELVARUNE_SAVE_TYPE"), &out, &error))
        << error;
    EXPECT_EQ(out.type, gba::SaveType::Flash128);
    EXPECT_EQ(out.size, 131072u);
    EXPECT_STREQ(kelvarune::save_type_source_name(out.source), "environment");
}
