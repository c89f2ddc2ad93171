/*
 * Tests how settings reach Args from a TOML file and how that file is found. scan_config_path
 * picks the file name from the command line, load_config reads that file and then the region files
 * beside it, and apply_toml_file handles a single file. The tests write real files into a scratch
 * folder and compare either single fields or the whole dump_args text. Two of them change the
 * working directory, which the whole process shares, so they pass absolute paths or set up their
 * own folder first.
 */
#include "runtime/config/game_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "args_dump.h"
#include "support/files/scratch_dir.h"

namespace fs = std::filesystem;
using kelvarune::Args;

namespace {

// Creates the parent folders first, so that a name such as "g/config/eu.toml" works in a fresh
// scratch folder. Returns the path that the scratch folder reports for the file.
std::string write_file(const kvtest::ScratchDir& dir, const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    return dir.write(name, text);
}

// Applies `text` as <scratch>/game/game.toml; returns the result and leaves the message in `error`.
struct TomlRun {
    kvtest::ScratchDir dir;
    // Starts at the defaults. A test may change it before apply to see which values the file
    // replaces and which it leaves.
    Args args;
    std::string error;
    std::string region;
    std::string path;

    // Neither args nor error is reset here, so values set beforehand act as the layer below the
    // file. The path is kept because error messages quote it.
    bool apply(const std::string& text) {
        path = write_file(dir, "game/game.toml", text);
        return kelvarune::apply_toml_file(path, args, &region, &error);
    }
    std::string folder() const { return dir.file("game"); }
};

}  // namespace

// The rows fix what counts as a positional. The value after --rom or --frames belongs to that
// option, while the "2" after --fullscreen does not and is taken as the file. Empty arguments and
// unknown dashes are passed over. A --config takes the next argument whatever it looks like, even
// "--rom", and does nothing when it comes last.
TEST(GameConfig, ScanPicksTheLastPositionalOrConfigValue) {
    const struct {
        std::vector<const char*> args;
        const char* config;
    } cases[] = {
        {{}, "game.toml"},
        {{"a.toml"}, "a.toml"},
        {{"a.toml", "b.toml"}, "b.toml"},
        {{"--config", "c.toml", "a.toml"}, "a.toml"},
        {{"a.toml", "--config", "c.toml"}, "c.toml"},
        {{"--frames", "5", "x.toml"}, "x.toml"},
        {{"--rom", "x.toml"}, "game.toml"},
        {{"--fullscreen", "2"}, "2"},
        {{"--config"}, "game.toml"},
        {{"x.toml", "--rom"}, "x.toml"},
        {{"", "-v", "--window"}, "game.toml"},
        {{"--config", "--rom"}, "--rom"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = c.args;
        // The scan skips the program name; if it did not, the row without arguments would yield
        // "ThornvaleRecomp" instead of the default.
        argv.insert(argv.begin(), "ThornvaleRecomp");
        Args a;
        kelvarune::scan_config_path(static_cast<int>(argv.size()), argv.data(), a);
        EXPECT_EQ(a.config_path, c.config) << argv.size();
    }
}

TEST(GameConfig, EveryKeyOfTheTable) {
    TomlRun run;
    ASSERT_TRUE(run.apply(
        "[game]\n"
        "short_name = \"my_game\"\n"
        "default_region = \"eu\"\n"
        "[rom]\n"
        "path = \"roms/game.gba\"\n"
        "sha1 = \"ABCDEF\"\n"
        "crc32 = \"0x1F\"\n"
        "[bios]\n"
        "path = \"../shared/bios.bin\"\n"
        "sha1 = \"00FF\"\n"
        "crc32 = \"81977335\"\n"
        "hle = true\n"
        "hle_keep_intro = 1\n"
        "skip_intro = false\n"
        "[save]\n"
        "path = \"saves/./game.sav\"\n"
        "type = \"FlAsH1M\"\n"
        "size = 0x8000\n"
        "[video]\n"
        "screen = \"frontlit\"\n"
        "view_width = 300\n"
        "resize_view = true\n"
        "sharp_filter = true\n"
        "affine_filter = 1\n"
        "[audio]\n"
        "shadow = true\n"))
        << run.error;
    // Begins as a default record, so the comparison also fails when a key lands in a second field.
    Args expected;
    expected.short_name = "my_game";
    expected.rom_path = run.folder() + "/roms/game.gba";
    expected.rom_sha1 = "abcdef";
    // "0x1F" is 31. The bios value below has no prefix and is still read as hexadecimal.
    expected.rom_crc32 = 31;
    // The file lies in <scratch>/game, so the ".." in "../shared/bios.bin" climbs to the scratch
    // folder itself.
    expected.bios_path = run.dir.path() + "/shared/bios.bin";
    expected.bios_sha1 = "00ff";
    expected.bios_crc32 = 0x81977335;
    expected.bios_hle = true;
    expected.bios_hle_keep_intro = true;
    expected.bios_skip_intro = 0;
    expected.save_path = run.folder() + "/saves/game.sav";
    // Type names match in any mix of upper and lower case, here "FlAsH1M".
    expected.save_type = gba::SaveType::Flash128;
    expected.save_size = 32768;
    expected.screen = "frontlit";
    expected.view_width = 300;
    expected.resize_view = true;
    expected.sharp_filter = true;
    expected.affine_filter = true;
    expected.audio_shadow = true;
    EXPECT_EQ(dump_args(run.args), dump_args(expected));
    // The region comes back through its own out parameter, since it selects further files and is
    // not part of Args.
    EXPECT_EQ(run.region, "eu");
}

TEST(GameConfig, GrammarOfTheSubset) {
    TomlRun run;
    ASSERT_TRUE(run.apply(
        "screen = \"before any header\"\n"
        "# a comment line\n"
        "   \n"
        "[ video ]   # header with blanks and a comment\n"
        "screen = \"lcd # not a comment\"\n"
        "[rom]\n"
        "sha1 = abc # cut here\n"
        "[bios]\n"
        "sha1 = 'single'\n"
        "crc32 = \"1f\" \r\n"
        "[video\n"
        "hle = true\n"
        "sharp_filter = true\n"
        "no equals sign here\n"
        "rom.sha1 = dotted\n"
        "=orphan value\n"
        "affine_filter = true\n"
        "affine_filter = false\n"
        "[unknown]\n"
        "screen = ignored\n"
        "[game]\n"
        "short_name = \"\"\n"
        "unknown_key = 1\n"
        "[audio]\n"
        "shadow = true"))
        << run.error;
    Args expected;
    // The screen line above the first header belongs to no section and is ignored. Inside double
    // quotes a # is part of the value.
    expected.screen = "lcd # not a comment";
    // Without quotes the value ends at the #, and the blank before it is trimmed.
    expected.rom_sha1 = "abc";
    // Only double quotes are stripped; single ones stay in the value.
    expected.bios_sha1 = "'single'";
    // The blank and the \r after the closing quote are dropped, and 1f is read as hexadecimal.
    expected.bios_crc32 = 31;
    // "[video" lacks its ']' and an '=', so it is skipped: the keys after it still belong to [bios].
    expected.bios_hle = true;
    // The last line has no newline and still counts.
    expected.audio_shadow = true;
    EXPECT_EQ(dump_args(run.args), dump_args(expected));
}

TEST(GameConfig, BooleansAreExactlyTrueOrOne) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"true", true}, {"1", true},    {"\"true\"", true}, {"false", false}, {"yes", false},
                 {"TRUE", false}, {"", false},   {"01", false},      {"on", false}};
    for (const auto& c : cases) {
        TomlRun run;
        // Primed with the opposite value, so a line that was skipped would show up as a failure.
        // This proves that "yes", "TRUE" and even an empty value switch the option off instead of
        // leaving it as it was.
        run.args.resize_view = !c.on;
        ASSERT_TRUE(run.apply(std::string("[video]\nresize_view = ") + c.value + "\n"));
        EXPECT_EQ(run.args.resize_view, c.on) << c.value;
    }
}

TEST(GameConfig, TbdAndEmptyValues) {
    TomlRun run;
    // The seeds separate "cleared" from "left alone": fields that already hold their default could
    // not show the difference.
    run.args.rom_sha1 = "seeded";
    run.args.rom_crc32 = 7;
    run.args.rom_path = "kept.gba";
    run.args.short_name = "seeded";
    ASSERT_TRUE(run.apply(
        "[game]\nshort_name = \"\"\n"
        "[rom]\nsha1 = \"TBD\"\ncrc32 = TBD\npath = TBD\n"
        "[bios]\nsha1 =\npath = \"\"\n"
        "[save]\ntype = TBD\nsize = \"\"\npath = \n"))
        << run.error;
    EXPECT_EQ(run.args.short_name, "");
    // For the hash and the checksum, TBD wipes the seeded value, so no expected value from the
    // launch description survives.
    EXPECT_EQ(run.args.rom_sha1, "");
    EXPECT_EQ(run.args.rom_crc32, 0u);
    // For a path, TBD means no change, unlike for the hash above.
    EXPECT_EQ(run.args.rom_path, "kept.gba");
    EXPECT_EQ(run.args.bios_sha1, "");
    EXPECT_EQ(run.args.bios_path, "");
    // TBD as a save type leaves the optional unset, and the empty size reads as 0; neither is an
    // error.
    EXPECT_FALSE(run.args.save_type.has_value());
    EXPECT_EQ(run.args.save_size, 0u);
    EXPECT_EQ(run.args.save_path, "");
}

TEST(GameConfig, UnusableVideoValuesAreIgnored) {
    // A width below 240 or one that is not a number leaves the preset 250. widescreen counts
    // pixels added on both sides: 240 + 2 * 40 = 320. The last two rows sit at the 32-bit limit:
    // 240 + 2 * 1073741703 = 2147483646 still fits, while one more gives 2147483648 and is
    // ignored.
    const struct {
        const char* line;
        int32_t width;
    } cases[] = {
        {"view_width = 200", 250},        {"view_width = 240", 240},        {"view_width = 0x100", 256},
        {"view_width = wide", 250},       {"widescreen = 40", 320},         {"widescreen = -1", 250},
        {"widescreen = 1073741703", 2147483646}, {"widescreen = 1073741704", 250},
    };
    for (const auto& c : cases) {
        TomlRun run;
        run.args.view_width = 250;
        ASSERT_TRUE(run.apply(std::string("[video]\n") + c.line + "\n")) << run.error;
        EXPECT_EQ(run.args.view_width, c.width) << c.line;
    }
}

TEST(GameConfig, SaveTypeAndSizeErrorsNameTheFileAndLine) {
    // Unlike the video keys, a bad save value is an error. Sizes follow the C prefixes: 0x8000 is
    // 32768 and 010 is octal 8, which is why 08 is refused. Signs, suffixes and numbers too large
    // for 64 bits fail as well. Blanks inside quotes are kept, so " sram" is not a type name.
    const struct {
        const char* text;
        const char* message;  // null: accepted
        uint64_t size;
    } cases[] = {
        {"type = flash", "invalid [save].type value \"flash\" in %s (expected sram|eeprom|flash512|flash1m)", 0},
        {"type = \" sram\"", "invalid [save].type value \" sram\" in %s (expected sram|eeprom|flash512|flash1m)", 0},
        {"size = 32k", "invalid [save].size value in %s", 0},
        {"size = -1", "invalid [save].size value in %s", 0},
        {"size = +1", "invalid [save].size value in %s", 0},
        {"size = 08", "invalid [save].size value in %s", 0},
        {"size = 99999999999999999999999", "invalid [save].size value in %s", 0},
        {"size = 0x8000", nullptr, 32768},
        {"size = 010", nullptr, 8},
        {"size = 512", nullptr, 512},
    };
    for (const auto& c : cases) {
        TomlRun run;
        const bool ok = run.apply(std::string("[save]\n") + c.text + "\n");
        EXPECT_EQ(ok, c.message == nullptr) << c.text;
        if (c.message) {
            std::string expected = c.message;
            expected.replace(expected.find("%s"), 2, run.path + ":2");
            EXPECT_EQ(run.error, expected);
        } else {
            EXPECT_EQ(run.args.save_size, c.size) << c.text;
        }
    }
}

TEST(GameConfig, FirstErrorEndsReadingKeepingEarlierKeys) {
    TomlRun run;
    // Nothing is rolled back: the screen read before the bad type stays, and the sharp_filter
    // after it is not reached.
    EXPECT_FALSE(run.apply("[video]\nscreen = early\n[save]\ntype = tape\n[video]\nsharp_filter = true\n"));
    EXPECT_EQ(run.args.screen, "early");
    EXPECT_FALSE(run.args.sharp_filter);
}

TEST(GameConfig, ResolvesPathsAgainstTheFilesFolder) {
    const fs::path base = "/games/x";
    // A relative value is joined to the folder, and then "." and ".." are folded away. An absolute
    // value ignores the folder but is folded too.
    EXPECT_EQ(kelvarune::resolve_config_path(base, "roms/game.gba"), "/games/x/roms/game.gba");
    EXPECT_EQ(kelvarune::resolve_config_path(base, "../shared/bios.bin"), "/games/shared/bios.bin");
    EXPECT_EQ(kelvarune::resolve_config_path(base, "./a/./b/../c.sav"), "/games/x/a/c.sav");
    EXPECT_EQ(kelvarune::resolve_config_path(base, "/abs/./dir/../game.gba"), "/abs/game.gba");
    EXPECT_EQ(kelvarune::resolve_config_path(base, "/abs/game.gba"), "/abs/game.gba");
}

TEST(GameConfig, RelativeConfigPathIsMadeAbsolute) {
    kvtest::ScratchDir dir;
    write_file(dir, "sub/game.toml", "[rom]\npath = roms/r.gba\n");
    // Relative names are looked up from the working directory, so it has to be the scratch folder
    // before load_config runs.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Args a;
    a.config_path = "sub/../sub/game.toml";
    std::string error;
    ASSERT_TRUE(kelvarune::load_config(a, &error)) << error;
    // The value is joined to the folder of the config file, not to the working directory, and the
    // "sub/../sub" detour is gone. The expected folder is normalised as well, so both sides have
    // the same form.
    EXPECT_EQ(a.rom_path, fs::path(dir.path()).lexically_normal().string() + "/sub/roms/r.gba");
}

TEST(GameConfig, MissingFiles) {
    kvtest::ScratchDir dir;
    // Moves to an empty folder, so that no game.toml lying in the starting directory is picked up.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Args a;
    std::string error;
    EXPECT_TRUE(kelvarune::load_config(a, &error));  // the default name, absent: defaults stand
    EXPECT_EQ(dump_args(a), dump_args(Args{}));

    // Absence is forgiven for the default name but not for another one, which somebody must have
    // asked for.
    a.config_path = "stray";
    EXPECT_FALSE(kelvarune::load_config(a, &error));
    EXPECT_EQ(error, "config file does not exist: stray");

    // An empty path means no config file, which is a success.
    a.config_path = "";
    EXPECT_TRUE(kelvarune::load_config(a, &error));

    // A folder exists but is no file to read.
    fs::create_directories(dir.file("folder.toml"));
    a.config_path = dir.file("folder.toml");
    EXPECT_FALSE(kelvarune::load_config(a, &error));
    EXPECT_EQ(error, "config " + dir.file("folder.toml") + " is not a regular file");
    // A FIFO without a writer is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo(dir.file("fifo.toml").c_str(), 0600), 0);
    a.config_path = dir.file("fifo.toml");
    EXPECT_FALSE(kelvarune::load_config(a, &error));
    EXPECT_EQ(error, "config " + dir.file("fifo.toml") + " is not a regular file");
    // The tolerance for a missing default belongs to load_config; apply_toml_file itself reports a
    // file it can't open. The region pointer may be null.
    EXPECT_FALSE(kelvarune::apply_toml_file(dir.file("none.toml"), a, nullptr, &error));
    EXPECT_EQ(error, "could not open config " + dir.file("none.toml"));
}

TEST(GameConfig, RegionFilesAreReadInOrderFromTheConfigFolder) {
    kvtest::ScratchDir dir;
    const std::string main = write_file(dir, "g/main.toml",
                                        "[game]\nshort_name = my_game\ndefault_region = eu\n"
                                        "[video]\nscreen = main\n[rom]\nsha1 = main\n[bios]\nsha1 = main\n");
    // Each later file overrides one key fewer, so the result shows the order of reading.
    write_file(dir, "g/config/eu.toml",
               "[game]\nshort_name = renamed\ndefault_region = us\n"
               "[video]\nscreen = eu\n[rom]\nsha1 = eu\npath = roms/eu.gba\n[bios]\nsha1 = eu\n");
    // File names are built from the short name and region of main.toml. eu.toml has by now changed
    // the short name to "renamed", yet my_game_eu.toml is still the next one read.
    write_file(dir, "g/config/my_game_eu.toml", "[rom]\nsha1 = my_game_eu\n[bios]\nsha1 = my_game_eu\n");
    // The same name without its underscore, read last and so the strongest.
    write_file(dir, "g/config/mygame_eu.toml", "[bios]\nsha1 = mygame_eu\n");
    write_file(dir, "g/config/us.toml", "[audio]\nshadow = true\n");
    Args a;
    a.config_path = main;
    std::string error;
    ASSERT_TRUE(kelvarune::load_config(a, &error)) << error;
    EXPECT_EQ(a.screen, "eu");
    EXPECT_EQ(a.rom_sha1, "my_game_eu");
    EXPECT_EQ(a.bios_sha1, "mygame_eu");
    EXPECT_EQ(a.short_name, "renamed");
    // The relative path came from eu.toml, so it is resolved against g/config and not against the
    // folder of main.toml.
    EXPECT_EQ(a.rom_path, dir.file("g/config/roms/eu.gba"));
    EXPECT_FALSE(a.audio_shadow);  // a region file's default_region is not followed
}

TEST(GameConfig, RegionFilesThatAreMissingAreSkippedAndErrorsStop) {
    kvtest::ScratchDir dir;
    const std::string main =
        write_file(dir, "main.toml", "[game]\nshort_name = solo\ndefault_region = jp\n[video]\nscreen = main\n");
    Args a;
    a.config_path = main;
    std::string error;
    ASSERT_TRUE(kelvarune::load_config(a, &error)) << error;
    // None of the region files for jp exists, and the main file's values stand.
    EXPECT_EQ(a.screen, "main");

    // Region files may be absent, but one that exists has to be valid. The message names that
    // file, not main.toml.
    const std::string bad = write_file(dir, "config/solo_jp.toml", "[save]\nsize = big\n");
    EXPECT_FALSE(kelvarune::load_config(a, &error));
    EXPECT_EQ(error, "invalid [save].size value in " + bad + ":2");
}

TEST(GameConfig, LayersRunOptionsThenFileThenCommandLine) {
    kvtest::ScratchDir dir;
    const std::string file = write_file(dir, "game.toml",
                                        "[game]\nshort_name = from_file\n"
                                        "[rom]\ncrc32 = 0xFEED\n"
                                        "[video]\nscreen = from_file\nsharp_filter = true\nview_width = 300\n"
                                        "[bios]\nhle = true\n");
    const char* argv[] = {"ThornvaleRecomp", "--screen", "from_cli", "--no-bios-hle", file.c_str()};
    const int argc = 5;
    Args a = kelvarune::default_args(run_options("Thornvale", "C0FFEE", 0x1111));
    // Needed before load_config, which reads the path found here; parse_cli then meets the same
    // arguments again for the options.
    kelvarune::scan_config_path(argc, argv, a);
    std::string error;
    ASSERT_TRUE(kelvarune::load_config(a, &error)) << error;
    ASSERT_TRUE(kelvarune::parse_cli(argc, argv, a, &error)) << error;
    EXPECT_EQ(a.config_path, file);
    EXPECT_EQ(a.short_name, "from_file");  // file over the launch description
    EXPECT_EQ(a.rom_sha1, "c0ffee");       // launch description where the file is silent
    // The file's checksum replaces the 0x1111 of the launch description.
    EXPECT_EQ(a.rom_crc32, 0xFEEDu);
    EXPECT_EQ(a.screen, "from_cli");       // command line over the file
    // A --no- option can switch off what the file switched on.
    EXPECT_FALSE(a.bios_hle);
    EXPECT_TRUE(a.sharp_filter);           // file where the command line is silent
    EXPECT_EQ(a.view_width, 300);
}
