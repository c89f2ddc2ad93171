// The pre-boot step without a display: what it decides, what it appends and what it leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "preboot_fixture.h"
#include "support/files/scratch_dir.h"

namespace {

using kvtest::Arguments;
using kvtest::PrebootFolder;
using kvtest::ScopedEnv;

// Directory iteration has no fixed order, so the names are sorted before a test compares them with
// an exact list. Such a comparison also catches any stray file left in the folder.
std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One row of the decision table. `expected` is compared only when `launcher` is false, which is
// why the other rows leave it empty.
struct DecisionCase {
    const char* name;
    Arguments given;
    const char* refusal;  // KELVARUNE_NO_LAUNCHER, null when unset
    const char* config;   // config.ini, null when absent
    bool launcher;        // the run window is reached
    Arguments expected;   // the vector the session gets when it is not
};

// A netplay record shows whether the run window was reached: without a netplay service it fails
// the hand-off at once, with result 1 and a status file, and opens no window.
TEST(Preboot, DecidesWhetherTheLauncherShows) {
    // What skip_launcher appends when config.ini sets nothing else, so these are default values.
    // The order matters, because the whole vector is compared.
    const std::vector<std::string> options{"--scale", "3", "--volume", "100", "--linear-filter", "0", "--screen", "raw"};
    Arguments skipped{"prog"};
    skipped.insert(skipped.end(), options.begin(), options.end());
    const DecisionCase cases[] = {
        {"no-launcher", {"prog", "--no-launcher"}, nullptr, nullptr, false, {"prog"}},
        {"both switches beat the variable", {"prog", "--launcher", "--no-launcher"}, "1", nullptr, true, {}},
        {"tcp beats the request", {"prog", "--launcher", "--tcp", "9000"}, nullptr, nullptr, false, {"prog", "--tcp", "9000"}},
        {"variable 1 refuses", {"prog"}, "1", nullptr, false, {"prog"}},
        {"variable 0 does not", {"prog"}, "0", nullptr, true, {}},
        {"empty variable does not", {"prog"}, "", nullptr, true, {}},
        {"skip_launcher appends the settings", {"prog"}, nullptr, "[Launcher]\nskip_launcher=1\n", false, skipped},
        {"the request beats skip_launcher", {"prog", "--launcher"}, nullptr, "[Launcher]\nskip_launcher=1\n", true, {}},
    };
    for (const DecisionCase& c : cases) {
        // A new folder for each row: a config.ini or match.json.status left by one row would
        // change what the next one decides or reports.
        PrebootFolder folder;
        if (c.config) folder.dir.write("config.ini", c.config);
        // The inner write runs first and yields the path of game.gba, which becomes the text of
        // rom.cfg. Every row thus has a remembered ROM, yet no expected vector holds --rom:
        // skipping the launcher does not add it.
        folder.dir.write("rom.cfg", folder.dir.write("game.gba", "rom"));
        const std::string record = folder.dir.write("match.json", "{}");
        ScopedEnv refusal("KELVARUNE_NO_LAUNCHER", c.refusal);
        ScopedEnv handoff("RECOMP_NETPLAY_LAUNCH", record.c_str());
        // The pre-boot step edits the vector it is given, so it works on a copy and the table row
        // stays intact.
        Arguments arguments = c.given;
        // Result 0 lets the session start and 1 ends the program here. The status file checked
        // next is a second witness that the 1 came from the hand-off.
        EXPECT_EQ(folder.run(arguments), c.launcher ? 1 : 0) << c.name;
        EXPECT_EQ(folder.dir.exists("match.json.status"), c.launcher) << c.name;
        if (!c.launcher) {
            EXPECT_EQ(arguments, c.expected) << c.name;
        }
    }
}

// Falling back still removes --launcher, which the session is not meant to see, and keeps
// game.toml. The scale=5 in config.ini is not turned into --scale 5, unlike the settings appended
// for skip_launcher.
TEST(Preboot, WithoutAWindowTheGameStartsAsIfThereWereNoLauncher) {
    PrebootFolder folder;
    ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    const std::string config = "[Launcher]\nscale=5\n";
    folder.dir.write("config.ini", config);
    Arguments arguments{"prog", "--launcher", "game.toml"};
    EXPECT_EQ(folder.run(arguments), 0);
    EXPECT_EQ(arguments, (Arguments{"prog", "game.toml"}));
    EXPECT_EQ(folder.dir.read("config.ini"), config);
    // The exact listing shows that the failed attempt wrote no rom.cfg, bios.cfg or window file
    // beside the configuration.
    EXPECT_EQ(files_in(folder.dir.path()), (std::vector<std::string>{"config.ini"}));
}

TEST(Preboot, ThePickerSelfTestStartsTheGameWithItsArguments) {
    PrebootFolder folder;
    ScopedEnv selftest("RECOMP_UI_PICKER_SELFTEST", "1");
    ScopedEnv display("DISPLAY", nullptr);  // no native picker can open
    // PATH names only the scratch folder, so a picker program looked up by name is not found
    // either.
    ScopedEnv path("PATH", folder.dir.path().c_str());
    Arguments arguments{"prog", "--scale", "2"};
    EXPECT_EQ(folder.run(arguments), 0);
    EXPECT_EQ(arguments, (Arguments{"prog", "--scale", "2"}));
}

// Two passes over the same config. Choices outside their list fall back to 0 (fullscreen 5, screen
// 9), while quantities are clamped to the nearest end: gyro 9.0 becomes 4.0 and 0.1 becomes 0.25,
// fast forward 1 becomes 2 and 30 becomes 10.
TEST(Preboot, CopyBackKeepsTheSessionsRanges) {
    kelvarune_seam::SeamConfig c;
    // Scale and netplay view start with values other than zero, so that a field left alone can be
    // told from one that was reset.
    c.scale = 4;
    c.netplay_view = 3;
    RecompLauncherCSettings s{};
    s.window_scale = 0;
    s.fullscreen = 5;
    s.linear_filter = 7;
    s.screen_kind = 9;
    s.aspect_index = 2;
    s.gyro_sensitivity = 9.0f;
    s.fast_forward_multiplier = 1;
    s.volume = 35;
    // Index 1 of the launcher's assist keys is the one that lands in assist_fast_key.
    s.assist_key[1] = 44;
    s.skip_launcher = 3;
    std::snprintf(s.rom_patch_path, sizeof(s.rom_patch_path), "patch.ips");
    kelvarune::launcher::copy_back_settings(s, kvtest::thornvale_options(), &c);
    EXPECT_EQ(c.scale, 4) << "no scale keeps the old one";
    EXPECT_EQ(c.fullscreen, 0);
    EXPECT_EQ(c.linear_filter, 1);
    EXPECT_EQ(c.screen, 0);
    EXPECT_EQ(c.aspect_index, 0) << "no view-mode list";
    EXPECT_EQ(c.gyro_sensitivity, 4.0f);
    EXPECT_EQ(c.assist_fast_forward_multiplier, 2);
    EXPECT_EQ(c.volume, 35);
    EXPECT_EQ(c.assist_fast_key, 44);
    EXPECT_EQ(c.skip_launcher, 1);
    EXPECT_EQ(c.netplay_view, 3) << "the launcher does not choose it";
    EXPECT_EQ(c.rom_patch_path, "patch.ips");
    // The second pass overwrites the results of the first. Scale 6, fullscreen 2 and screen 4 are
    // in range and must come through unchanged, which shows that the first pass did not simply
    // reset them.
    s.window_scale = 6;
    s.fullscreen = 2;
    s.screen_kind = 4;
    s.gyro_sensitivity = 0.1f;
    s.fast_forward_multiplier = 30;
    kelvarune::launcher::copy_back_settings(s, kvtest::thornvale_options(), &c);
    EXPECT_EQ(c.scale, 6);
    EXPECT_EQ(c.fullscreen, 2);
    EXPECT_EQ(c.screen, 4);
    EXPECT_EQ(c.gyro_sensitivity, 0.25f);
    EXPECT_EQ(c.assist_fast_forward_multiplier, 10);
}

// The zeroed settings leave the country empty and full sun at 0, and these come out as "us" and
// 900. The zip and the manual step are carried over as given, and the out-of-range source 4
// becomes 1.
TEST(Preboot, SolarCopyBackFillsWhatTheLauncherLeftEmpty) {
    kelvarune_seam::SeamSolar solar;
    RecompLauncherCSettings s{};
    std::snprintf(s.solar_zip, sizeof(s.solar_zip), "10115");
    s.solar_source = 4;
    s.solar_manual_step = 3;
    kelvarune::launcher::copy_back_solar(s, &solar);
    EXPECT_EQ(solar.zip, "10115");
    EXPECT_EQ(solar.country, "us");
    EXPECT_EQ(solar.source, 1);
    EXPECT_EQ(solar.manual_step, 3);
    EXPECT_EQ(solar.full_sun, 900);
}

// What Play needs, with nothing on screen. `dir` must stay the first member: members are
// initialised in declaration order, and `files` builds its three paths from it.
struct AfterPlay {
    kvtest::ScratchDir dir;
    kelvarune::launcher::PrebootFiles files{dir.file("config.ini"), dir.file("rom.cfg"), dir.file("bios.cfg")};
    RecompLauncherCSettings settings{};
    kelvarune_seam::SeamConfig config;
    kelvarune_seam::SeamSolar solar;
    Arguments arguments{"prog"};

    // The settings start zeroed, so the constructor gives these three values that a launcher could
    // hold. A scale of 0 would count as no scale, and a multiplier of 0 lies below the lowest one,
    // 2.
    AfterPlay() { settings.window_scale = 3; settings.volume = 100; settings.fast_forward_multiplier = 4; }
    void play(const char* launch_path) {
        kelvarune::launcher::after_play(arguments, settings, launch_path, files, kvtest::thornvale_options(), &config,
                                        &solar);
    }
};

// Two paths are in play: the patched image passed to play() goes to --rom together with its
// digests, while rom_patch_result_path goes to rom.cfg. The next start therefore begins from
// /roms/t.gba and not from the patched copy.
TEST(Preboot, PlayWithAPatchedRomGivesItsDigestsAndRemembersTheOriginal) {
    AfterPlay p;
    std::snprintf(p.settings.rom_patch_result_path, sizeof(p.settings.rom_patch_result_path), "/roms/t.gba");
    std::snprintf(p.settings.rom_patch_sha1, sizeof(p.settings.rom_patch_sha1), "%s", std::string(40, 'a').c_str());
    std::snprintf(p.settings.rom_patch_crc32, sizeof(p.settings.rom_patch_crc32), "0badcafe");
    std::snprintf(p.settings.bios_path, sizeof(p.settings.bios_path), "/bios/gba.bin");
    p.settings.rom_patch_enabled = 1;
    p.play("/mods/rom-patches/abc.gba");
    // The ROM and its digests come first, then the BIOS, then the settings. Parsing the vector
    // afterwards checks that the session accepts every switch written here.
    const Arguments expected{"prog",          "--rom",      "/mods/rom-patches/abc.gba", "--rom-sha1", std::string(40, 'a'),
                             "--rom-crc32",   "0badcafe",   "--bios",                    "/bios/gba.bin",
                             "--scale",       "3",          "--volume",                  "100",
                             "--linear-filter", "0",        "--screen",                  "raw"};
    EXPECT_EQ(p.arguments, expected);
    EXPECT_TRUE(kvtest::session_parses(p.arguments));
    EXPECT_EQ(p.dir.read("rom.cfg"), "/roms/t.gba\n");
    EXPECT_EQ(p.dir.read("bios.cfg"), "/bios/gba.bin\n");
    EXPECT_NE(p.dir.read("config.ini").find("rom_patch_enabled = 1\n"), std::string::npos);
}

TEST(Preboot, PlayWithoutAPatchNamesTheRomAndEndsWithTheView) {
    AfterPlay p;
    p.settings.fullscreen = 2;
    p.settings.widescreen = 1;
    p.settings.rom_patch_enabled = 0;
    // A digest is left in the settings while the patch is off. The ROM path given to play() is
    // then both the one launched and the one remembered.
    std::snprintf(p.settings.rom_patch_sha1, sizeof(p.settings.rom_patch_sha1), "%s", std::string(40, 'b').c_str());
    p.play("/roms/t.gba");
    // The slices below take three elements from the front and two from the back. A shorter vector
    // would put those iterators out of bounds, so the test stops here instead.
    ASSERT_GE(p.arguments.size(), 5u);
    EXPECT_EQ(Arguments(p.arguments.begin(), p.arguments.begin() + 3), (Arguments{"prog", "--rom", "/roms/t.gba"}));
    EXPECT_EQ(Arguments(p.arguments.end() - 2, p.arguments.end()), (Arguments{"--fullscreen=2", "--resize-view"}));
    EXPECT_TRUE(kvtest::session_parses(p.arguments));
    EXPECT_EQ(p.dir.read("rom.cfg"), "/roms/t.gba\n");
    // With no BIOS path in the settings there is nothing to remember, so no file is created.
    EXPECT_FALSE(p.dir.exists("bios.cfg"));
}

}  // namespace
