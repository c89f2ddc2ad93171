#include "runtime/config/session_args.h"

#include <gtest/gtest.h>

#include <vector>

#include "args_dump.h"

using kelvarune::Args;

namespace {

// Runs parse_cli over a program name followed by `args`.
bool parse(std::vector<const char*> args, Args& out, std::string* error) {
    args.insert(args.begin(), "ThornvaleRecomp");
    return kelvarune::parse_cli(static_cast<int>(args.size()), args.data(), out, error);
}

struct Accepted {
    std::vector<const char*> args;
    void (*expect)(Args&);
};

const Accepted kAccepted[] = {
    {{}, [](Args&) {}},
    {{"--config", "other.toml"}, [](Args&) {}},
    {{"game.toml"}, [](Args&) {}},
    {{"--bios", "b.bin"}, [](Args& a) { a.bios_path = "b.bin"; }},
    {{"--rom", "--bios"}, [](Args& a) { a.rom_path = "--bios"; }},
    {{"--bios-sha1", "ABCdef"}, [](Args& a) { a.bios_sha1 = "abcdef"; }},
    {{"--rom-sha1", "DEAD"}, [](Args& a) { a.rom_sha1 = "dead"; }},
    {{"--rom-crc32", "0x1F"}, [](Args& a) { a.rom_crc32 = 31; }},
    {{"--rom-crc32", "1f"}, [](Args& a) { a.rom_crc32 = 31; }},
    {{"--rom-crc32", "zz"}, [](Args& a) { a.rom_crc32 = 0; }},
    {{"--rom-crc32", "100000000"}, [](Args& a) { a.rom_crc32 = 0; }},
    {{"--steps", "5"},
     [](Args& a) {
         a.steps = 5;
         a.steps_given = true;
     }},
    {{"--frames", "0x10"},
     [](Args& a) {
         a.frames = 16;
         a.frames_given = true;
     }},
    {{"--scale", "-2"}, [](Args& a) { a.scale = -2; }},
    {{"--tcp", "0"}, [](Args& a) { a.quiet = true; }},
    {{"--tcp", "9000"},
     [](Args& a) {
         a.tcp_port = 9000;
         a.quiet = true;
     }},
    {{"--dump-bmp", "f.bmp"}, [](Args& a) { a.dump_bmp = "f.bmp"; }},
    {{"--dump-png", "f.png"}, [](Args& a) { a.dump_png = "f.png"; }},
    {{"--load-state", "s.state"}, [](Args& a) { a.load_state = "s.state"; }},
    {{"--view-width", "0x100"}, [](Args& a) { a.view_width = 256; }},
    {{"--view-width", "240"}, [](Args& a) { a.view_width = 240; }},
    {{"--resize-view"}, [](Args& a) { a.resize_view = true; }},
    {{"--touch-emulation"}, [](Args& a) { a.touch_emulation = true; }},
    {{"--view-density"}, [](Args& a) { a.view_density = true; }},
    {{"--tcp-observe", "1"}, [](Args& a) { a.tcp_observe_port = 1; }},
    {{"--tcp-observe", "65535"}, [](Args& a) { a.tcp_observe_port = 65535; }},
    {{"--widescreen", "40"}, [](Args& a) { a.view_width = 320; }},
    {{"--widescreen", "0"}, [](Args& a) { a.view_width = 240; }},
    {{"--widescreen", "1073741703"}, [](Args& a) { a.view_width = 2147483646; }},
    {{"--save", "a.sav"}, [](Args& a) { a.save_path = "a.sav"; }},
    {{"--save-path", "b.sav"}, [](Args& a) { a.save_path = "b.sav"; }},
    {{"--replay-diagnostic", "r.bin"}, [](Args& a) { a.replay_diagnostic = "r.bin"; }},
    {{"--state-dir", "states"}, [](Args& a) { a.state_dir = "states"; }},
    {{"--screen", "backlit"}, [](Args& a) { a.screen = "backlit"; }},
    {{"--fullscreen"}, [](Args& a) { a.fullscreen = 1; }},
    {{"--fullscreen", "2"}, [](Args& a) { a.fullscreen = 1; }},
    {{"--fullscreen=7"}, [](Args& a) { a.fullscreen = 2; }},
    {{"--fullscreen=-3"}, [](Args& a) { a.fullscreen = 0; }},
    {{"--fullscreen=2"}, [](Args& a) { a.fullscreen = 2; }},
    {{"--fullscreen", "--fullscreen=0"}, [](Args& a) { a.fullscreen = 0; }},
    {{"--volume", "0x64"}, [](Args& a) { a.volume = 100; }},
    {{"--volume", "0"}, [](Args& a) { a.volume = 0; }},
    {{"--linear-filter", "1"}, [](Args& a) { a.linear_filter = true; }},
    {{"--sharp-filter", "1"}, [](Args& a) { a.sharp_filter = true; }},
    {{"--affine-filter", "1"}, [](Args& a) { a.affine_filter = true; }},
    {{"--sharp-filter", "1", "--sharp-filter", "0"}, [](Args&) {}},
    {{"--gyro-sensitivity", "1.5"}, [](Args& a) { a.gyro_sensitivity = 1.5f; }},
    {{"--gyro-sensitivity", "0.25"}, [](Args& a) { a.gyro_sensitivity = 0.25f; }},
    {{"--gyro-sensitivity", "4"}, [](Args& a) { a.gyro_sensitivity = 4.0f; }},
    {{"--quiet"}, [](Args& a) { a.quiet = true; }},
    {{"--bios-hle"}, [](Args& a) { a.bios_hle = true; }},
    {{"--bios-hle", "--no-bios-hle"}, [](Args&) {}},
    {{"--bios-hle-keep-intro"}, [](Args& a) { a.bios_hle_keep_intro = true; }},
    {{"--bios-skip-intro"}, [](Args& a) { a.bios_skip_intro = 1; }},
    {{"--no-bios-skip-intro"}, [](Args& a) { a.bios_skip_intro = 0; }},
    {{"--uncapped"}, [](Args& a) { a.uncapped = true; }},
    {{"--window"},
     [](Args& a) {
         a.window_chosen = true;
         a.quiet = true;
         a.window = true;
     }},
    {{"--window", "--no-window"},
     [](Args& a) {
         a.window_chosen = true;
         a.quiet = true;
     }},
    {{"--no-window"}, [](Args& a) { a.window_chosen = true; }},
    {{"--help", "-h"}, [](Args&) {}},
    {{"--rom", "a.gba", "my.toml", "--rom", "b.gba"}, [](Args& a) { a.rom_path = "b.gba"; }},
};

struct Rejected {
    std::vector<const char*> args;
    const char* message;
};

const Rejected kRejected[] = {
    {{"--steps"}, "missing value for --steps"},
    {{"--config"}, "missing value for --config"},
    {{"--gyro-sensitivity"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--steps", "x"}, "invalid --steps value"},
    {{"--frames", "1.5"}, "invalid --frames value"},
    {{"--frames", "-1"}, "invalid --frames value"},
    {{"--scale", ""}, "invalid --scale value"},
    {{"--tcp", "12 "}, "invalid --tcp value"},
    {{"--view-width", "239"}, "invalid --view-width value (expected >= 240)"},
    {{"--tcp-observe", "0"}, "invalid --tcp-observe port"},
    {{"--tcp-observe", "65536"}, "invalid --tcp-observe port"},
    {{"--widescreen", "-1"}, "invalid --widescreen value (expected >= 0)"},
    {{"--widescreen", "1073741704"}, "invalid --widescreen value (expected >= 0)"},
    {{"--volume", "101"}, "invalid --volume value (expected 0..100)"},
    {{"--volume", "-1"}, "invalid --volume value (expected 0..100)"},
    {{"--linear-filter", "2"}, "invalid --linear-filter value (expected 0 or 1)"},
    {{"--sharp-filter", "2"}, "invalid --sharp-filter value (expected 0 or 1)"},
    {{"--affine-filter", "-1"}, "invalid --affine-filter value (expected 0 or 1)"},
    {{"--gyro-sensitivity", "0.24"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--gyro-sensitivity", "4.01"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--gyro-sensitivity", "1.0x"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--gyro-sensitivity", "nan"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--gyro-sensitivity", "inf"}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--gyro-sensitivity", ""}, "invalid --gyro-sensitivity value (expected 0.25..4.00)"},
    {{"--fullscreen="}, "invalid --fullscreen value (expected 0..2)"},
    {{"--fullscreen=x"}, "invalid --fullscreen value (expected 0..2)"},
    {{""}, "unknown argument "},
    {{"--config=game.toml"}, "unknown argument --config=game.toml"},
    {{"--scale=2"}, "unknown argument --scale=2"},
    {{"-x"}, "unknown argument -x"},
    {{"--Steps", "5"}, "unknown argument --Steps"},
};

}  // namespace

TEST(SessionArgs, RecordDefaults) {
    const Args a;
    EXPECT_EQ(a.config_path, "game.toml");
    EXPECT_EQ(a.bios_sha1, "300c20df6731a33952ded8c436f7f186d25d3492");
    EXPECT_EQ(a.steps, 16);
    EXPECT_EQ(a.frames, -1);
    EXPECT_EQ(a.scale, 3);
    EXPECT_EQ(a.volume, 100);
    EXPECT_EQ(a.gyro_sensitivity, 0.25f);
    EXPECT_EQ(a.bios_skip_intro, -1);
    EXPECT_EQ(a.view_width, 240);
    EXPECT_EQ(a.view_zoom, 1.0f);
    EXPECT_FALSE(a.save_type.has_value());
    EXPECT_EQ(a.fullscreen, 0);
    EXPECT_EQ(a.tcp_port, 0);
}

TEST(SessionArgs, DefaultsFromRunOptions) {
    const Args seeded = kelvarune::default_args(run_options("Thornvale", "ABCDEF0123", 0x1234ABCD));
    EXPECT_EQ(seeded.short_name, "Thornvale");
    EXPECT_EQ(seeded.rom_sha1, "abcdef0123");
    EXPECT_EQ(seeded.rom_crc32, 0x1234ABCDu);

    Args expected;
    expected.short_name = "Thornvale";
    expected.rom_sha1 = "abcdef0123";
    expected.rom_crc32 = 0x1234ABCD;
    EXPECT_EQ(dump_args(seeded), dump_args(expected));

    EXPECT_EQ(dump_args(kelvarune::default_args(kelvarune::RunOptions{})), dump_args(Args{}));
    EXPECT_EQ(dump_args(kelvarune::default_args(run_options("", "", 0))), dump_args(Args{}));
}

TEST(SessionArgs, EveryAcceptedForm) {
    for (const Accepted& c : kAccepted) {
        std::string joined;
        for (const char* arg : c.args) joined += std::string(arg) + " ";
        Args parsed;
        std::string error;
        EXPECT_TRUE(parse(c.args, parsed, &error)) << joined << ": " << error;
        Args expected;
        c.expect(expected);
        EXPECT_EQ(dump_args(parsed), dump_args(expected)) << joined;
    }
}

TEST(SessionArgs, EveryRejection) {
    for (const Rejected& c : kRejected) {
        Args parsed;
        std::string error;
        EXPECT_FALSE(parse(c.args, parsed, &error)) << c.message;
        EXPECT_EQ(error, c.message);
        Args silent;
        EXPECT_FALSE(parse(c.args, silent, nullptr)) << c.message;
    }
}

TEST(SessionArgs, EveryValueFlagConsumesTheNextArgument) {
    EXPECT_EQ(kelvarune::kCliValueFlags.size(), 26u);
    for (std::string_view flag : kelvarune::kCliValueFlags) {
        const std::string text(flag);
        EXPECT_TRUE(kelvarune::cli_flag_takes_value(flag));
        Args a;
        std::string error;
        EXPECT_FALSE(parse({text.c_str()}, a, &error)) << text;
        const std::string expected = flag == "--gyro-sensitivity"
                                         ? "invalid --gyro-sensitivity value (expected 0.25..4.00)"
                                         : "missing value for " + text;
        EXPECT_EQ(error, expected);
    }
    for (const char* other : {"--fullscreen", "--window", "--config=", "--conf", "--config ", "", "config"}) {
        EXPECT_FALSE(kelvarune::cli_flag_takes_value(other)) << other;
    }
}

TEST(SessionArgs, StopsAtTheFirstBadArgumentKeepingEarlierValues) {
    Args a;
    std::string error;
    EXPECT_FALSE(parse({"--scale", "5", "--volume", "200", "--bios", "b.bin"}, a, &error));
    EXPECT_EQ(error, "invalid --volume value (expected 0..100)");
    EXPECT_EQ(a.scale, 5);
    EXPECT_EQ(a.volume, 100);
    EXPECT_EQ(a.bios_path, "");
}

TEST(SessionArgs, FewerThanTwoArgumentsIsAccepted) {
    Args a;
    const char* argv[] = {"ThornvaleRecomp"};
    EXPECT_TRUE(kelvarune::parse_cli(1, argv, a, nullptr));
    EXPECT_TRUE(kelvarune::parse_cli(0, nullptr, a, nullptr));
    EXPECT_EQ(dump_args(a), dump_args(Args{}));
}
