// Runs with KELVARUNE_BIOS_HLE=1, KELVARUNE_BIOS_SKIP_INTRO=1, KELVARUNE_TCP_OBSERVE=70000,
// KELVARUNE_VIEW_ZOOM=5 and KELVARUNE_SAVE_TYPE=flash.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/config/save_config.h"
#include "runtime/config/session_args.h"

TEST(SessionEnvironmentRejects, OutOfRangeValuesLeaveTheOptions) {
    const char* argv[] = {"ThornvaleRecomp", "--tcp-observe", "9000", "--no-bios-skip-intro"};
    kelvarune::Args args;
    std::string error;
    ASSERT_TRUE(kelvarune::parse_cli(4, argv, args, &error)) << error;
    kelvarune::apply_environment(args, true);
    // 70000 does not fit a 16-bit port, so the variable is dropped and the command line's 9000
    // stays.
    EXPECT_EQ(args.tcp_observe_port, 9000);
    // The zoom of 5 is refused too, leaving the default.
    EXPECT_FLOAT_EQ(args.view_zoom, 1.0f);
    EXPECT_TRUE(args.bios_hle);
    // A usable variable in the same run still applies: its 1 beats --no-bios-skip-intro.
    EXPECT_EQ(args.bios_skip_intro, 1);
    EXPECT_FALSE(args.resize_view);  // unset variable
}

TEST(SessionEnvironmentRejects, UnknownSaveTypeIsAnError) {
    kelvarune::SaveConfiguration out{};
    std::string error;
    // A bare "flash" does not say which of the two flash sizes is meant. The call fails instead of
    // falling back to the detected SRAM.
    EXPECT_FALSE(kelvarune::resolve_save_configuration(gba::SaveType::Sram, std::nullopt, 0,
                                                       std::getenv("KELVARUNE_SAVE_TYPE"), &out, &error));
    EXPECT_EQ(error, "unknown KELVARUNE_SAVE_TYPE=\"flash\" (expected sram|eeprom|flash512|flash1m)");
}
