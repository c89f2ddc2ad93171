// The launcher's two sections of config.ini, read over caller defaults and rewritten in place
// beside the sections other owners keep in the same file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>

#include "launcher/seam/launcher_seam.h"
#include "support/files/scratch_dir.h"

namespace {

using kelvarune_seam::SeamConfig;
using kelvarune_seam::SeamSolar;

// Every field, so that a failure shows the whole record.
std::string describe(const SeamConfig& c) {
    // Numbers go through the stream's default format of six significant digits, so two gyro values
    // that differ only beyond that would read as equal here.
    std::ostringstream s;
    s << "scale=" << c.scale << " fullscreen=" << c.fullscreen << " linear=" << c.linear_filter
      << " sharp=" << c.sharp_filter << " affine=" << c.affine_filter << " screen=" << c.screen
      << " volume=" << c.volume << " skip=" << c.skip_launcher << " widescreen=" << c.widescreen
      << " aspect=" << c.aspect_index << " adaptive=" << c.adaptive_view << " netplay=" << c.netplay_view
      << " gyro=" << c.gyro_sensitivity << " assist=" << c.assist_tools
      << " multiplier=" << c.assist_fast_forward_multiplier << " keys=" << c.assist_rewind_key << ','
      << c.assist_fast_key << " pads=" << c.assist_rewind_pad << ',' << c.assist_fast_pad
      << " patch=" << c.rom_patch_enabled << ",'" << c.rom_patch_path << "'";
    return s.str();
}

// Quotes around the texts make an empty value or a stray blank visible in a failure message.
std::string describe(const SeamSolar& s) {
    return "zip='" + s.zip + "' country='" + s.country + "' source=" + std::to_string(s.source) +
           " step=" + std::to_string(s.manual_step) + " full_sun=" + std::to_string(s.full_sun);
}

// The text that saving a default SeamConfig must give, byte for byte. Screen 0 is written as the
// word raw, the sensitivity 1 has no decimals, and an empty path still leaves the blank after the
// equals sign. A new key or a changed default in the record has to be repeated here at the same
// place, because the save tests compare the whole file.
constexpr char kDefaultSection[] =
    "[Launcher]\n"
    "scale = 3\n"
    "fullscreen = 0\n"
    "linear_filter = 0\n"
    "sharp_filter = -1\n"
    "affine_filter = -1\n"
    "screen = raw\n"
    "volume = 100\n"
    "skip_launcher = 0\n"
    "widescreen = 0\n"
    "aspect_index = 0\n"
    "adaptive_view = 0\n"
    "netplay_view = 0\n"
    "gyro_sensitivity = 1\n"
    "assist_tools = -1\n"
    "assist_fast_forward_multiplier = 0\n"
    "assist_rewind_key = 30\n"
    "assist_fast_key = 31\n"
    "assist_rewind_pad = 109\n"
    "assist_fast_pad = 111\n"
    "rom_patch_enabled = 0\n"
    "rom_patch_path = \n";

// One file text and the changes it must make to a default record. The expectation is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct LoadCase {
    const char* name;
    const char* file;
    void (*expect)(SeamConfig& c);  // applied to the defaults
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name instead of
// the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class SeamConfigLoad : public testing::TestWithParam<LoadCase> {};

// Both records start from the defaults and only one goes through the loader. A key that the file
// does not set must therefore still hold its default, and a case needs to state only what differs.
TEST_P(SeamConfigLoad, ReadsTheSectionOverTheDefaults) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("config.ini", GetParam().file);
    SeamConfig got;
    kelvarune_seam::seam_config_load(path, &got);
    SeamConfig want;
    GetParam().expect(want);
    EXPECT_EQ(describe(got), describe(want));
}

// Out-of-range numbers mostly move to the nearest limit: scale 0 becomes 1 and 12 becomes 8, and a
// sensitivity of 0.1 becomes 0.25 and 9 becomes 4. A fullscreen of -1 or 3 gives 0 instead. Text
// after a leading number is ignored, so 5x reads as 5, while a volume of x counts as 0 and nan
// ends at the low limit 0.25. An unknown screen word gives 0 even when an earlier line held a
// valid one.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SeamConfigLoad,
    testing::Values(
        LoadCase{"every_key",
                 "[Launcher]\nscale = 5\nfullscreen = 2\nlinear_filter = 1\nsharp_filter = 0\naffine_filter = 1\n"
                 "screen = backlit\nvolume = 40\nskip_launcher = 1\nwidescreen = 1\naspect_index = 2\n"
                 "adaptive_view = 1\nnetplay_view = 3\ngyro_sensitivity = 1.5\nassist_tools = 0\n"
                 "assist_fast_forward_multiplier = 6\nassist_rewind_key = 4\nassist_fast_key = 5\n"
                 "assist_rewind_pad = 6\nassist_fast_pad = 7\nrom_patch_enabled = 1\nrom_patch_path = p.bps\n",
                 [](SeamConfig& c) {
                     // Each value in this case differs from its default, so a key that the loader
                     // skipped would show up in the comparison.
                     c.scale = 5, c.fullscreen = 2, c.linear_filter = 1, c.sharp_filter = 0, c.affine_filter = 1;
                     // The screen is a word in the file and a number in the record: backlit is 3,
                     // as raw is 0 and classic is 4 in the save tests.
                     c.screen = 3, c.volume = 40, c.skip_launcher = 1, c.widescreen = 1, c.aspect_index = 2;
                     c.adaptive_view = 1, c.netplay_view = 3, c.gyro_sensitivity = 1.5f, c.assist_tools = 0;
                     c.assist_fast_forward_multiplier = 6, c.assist_rewind_key = 4, c.assist_fast_key = 5;
                     // The flag counts only together with a path. On its own, rom_patch_enabled =
                     // 1 loads as 0, and with a path a 7 loads as 1.
                     c.assist_rewind_pad = 6, c.assist_fast_pad = 7, c.rom_patch_enabled = 1;
                     c.rom_patch_path = "p.bps";
                 }},
        LoadCase{"clamped_low", "[Launcher]\nscale = 0\nvolume = -5\nfullscreen = -1\ngyro_sensitivity = 0.1\n",
                 [](SeamConfig& c) { c.scale = 1, c.volume = 0, c.gyro_sensitivity = 0.25f; }},
        LoadCase{"clamped_high",
                 "[Launcher]\nscale = 12\nvolume = 300\nfullscreen = 3\ngyro_sensitivity = 9\nassist_tools = 5\n",
                 [](SeamConfig& c) { c.scale = 8, c.gyro_sensitivity = 4.0f, c.assist_tools = 1; }},
        LoadCase{"screen_word_not_a_token", "[Launcher]\nscreen = backlit\nscreen = Backlit\n",
                 [](SeamConfig& c) { c.screen = 0; }},
        LoadCase{"leading_numbers", "[Launcher]\nscale = 5x\nvolume = x\ngyro_sensitivity = 2.5ms\naspect_index = +2\n",
                 [](SeamConfig& c) { c.scale = 5, c.volume = 0, c.gyro_sensitivity = 2.5f, c.aspect_index = 2; }},
        LoadCase{"no_number_words", "[Launcher]\ngyro_sensitivity = nan\nvolume = 99999999999999\n",
                 [](SeamConfig& c) { c.gyro_sensitivity = 0.25f; }},
        LoadCase{"patch_flag_needs_a_path", "[Launcher]\nrom_patch_enabled = 1\n", [](SeamConfig&) {}},
        LoadCase{"patch_flag_any_non_zero", "[Launcher]\nrom_patch_enabled = 7\nrom_patch_path = fix.ips\n",
                 [](SeamConfig& c) { c.rom_patch_enabled = 1, c.rom_patch_path = "fix.ips"; }},
        // -1 stays so that the pre-boot step can apply the game's own default.
        LoadCase{"absent_keys_keep_not_chosen", "[Launcher]\nscale = 2\n", [](SeamConfig& c) { c.scale = 2; }},
        LoadCase{"last_occurrence_decides", "[Launcher]\nscale = 2\n[KeyMap]\nscale = 7\n[Launcher]\nscale = 4\n",
                 [](SeamConfig& c) { c.scale = 4; }},
        LoadCase{"header_with_comment", "[Launcher] ; display\nscale = 6\n", [](SeamConfig& c) { c.scale = 6; }},
        LoadCase{"header_case_sensitive", "[launcher]\nscale = 6\n", [](SeamConfig&) {}},
        LoadCase{"keys_case_sensitive", "[Launcher]\nScale = 6\nvolume=\t20\n", [](SeamConfig& c) { c.volume = 20; }},
        LoadCase{"outside_and_comments", "scale = 5\n[Launcher]\n# scale = 6\n; scale = 7\nscale 8\n  \t\n",
                 [](SeamConfig&) {}},
        LoadCase{"blanks_tabs_and_crlf", "\t[Launcher]\r\n \tscale\t =  2 \t\r\nrom_patch_path =  a b.ips \r\n",
                 [](SeamConfig& c) { c.scale = 2, c.rom_patch_path = "a b.ips"; }}));

TEST(SeamConfigLoadFile, MissingFileLeavesTheRecordAsItWas) {
    kvtest::ScratchDir dir;
    SeamConfig c;
    c.scale = 12;  // out of range: normalising applies only to a file that was read
    c.volume = -4;
    const std::string before = describe(c);
    kelvarune_seam::seam_config_load(dir.file("config.ini"), &c);
    EXPECT_EQ(describe(c), before);
    // With a null record the call only has to return; there is nothing to compare afterwards.
    kelvarune_seam::seam_config_load(dir.file("config.ini"), nullptr);
}

struct SaveCase {
    const char* name;
    const char* before;  // null: no file
    const char* after;   // the file's text before the section
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SeamConfigSave : public testing::TestWithParam<SaveCase> {};

// The saved record is the default one in each case, so the end of the file is known and a case
// describes only the text kept in front of it.
TEST_P(SeamConfigSave, KeepsOtherLinesAndPutsTheSectionLast) {
    kvtest::ScratchDir dir;
    // A null text leaves the path without a file, while an empty text creates a file of zero
    // bytes. The two are separate cases with the same result.
    const std::string path = GetParam().before ? dir.write("config.ini", GetParam().before) : dir.file("config.ini");
    kelvarune_seam::seam_config_save(path, SeamConfig{});
    EXPECT_EQ(dir.read("config.ini"), std::string(GetParam().after) + kDefaultSection);
}

// Kept text is followed by exactly one blank line, and none is written when nothing is kept.
// Carriage returns at line ends go, even doubled ones, and trailing blank lines shrink to that
// single separator, while a blank line between two other sections stays. Whatever stands under a
// [Launcher] header is dropped with it, including lines that are not keys. Since headers are
// case-sensitive, [launcher] is a foreign section and survives.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SeamConfigSave,
    testing::Values(
        SaveCase{"no_file", nullptr, ""}, SaveCase{"empty_file", "", ""},
        SaveCase{"other_sections_only", "[KeyMap]\nrewind = R\n\n[Touch]\n; pads\nenabled=1\n",
                 "[KeyMap]\nrewind = R\n\n[Touch]\n; pads\nenabled=1\n\n"},
        SaveCase{"section_between_others", "[KeyMap]\na = 1\n[Launcher]\nscale = 9\nstray line\n[Touch]\nb = 2\n",
                 "[KeyMap]\na = 1\n[Touch]\nb = 2\n\n"},
        SaveCase{"every_copy_of_the_section_goes",
                 "[Launcher]\nscale = 2\n[Diagnostics]\nreplay_capture = 1\n  [Launcher] ; again\nscale = 4\n",
                 "[Diagnostics]\nreplay_capture = 1\n\n"},
        SaveCase{"crlf_and_trailing_blank_lines", "[KeyMap]\r\na = 1\r\r\n\r\n\n\n",
                 "[KeyMap]\na = 1\n\n"},
        SaveCase{"lines_before_any_section", "; mine\nloose = 1\n[launcher]\nx = 1\n",
                 "; mine\nloose = 1\n[launcher]\nx = 1\n\n"}));

// The record must come back unchanged, so its values have to lie within the loader's limits.
// Volume 0 and sensitivity 0.25 sit exactly on the lower ones.
TEST(SeamConfigSaveFile, WritesValuesAsTheReaderTakesThem) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("config.ini");
    SeamConfig c;
    c.scale = 6, c.fullscreen = 2, c.screen = 4, c.volume = 0, c.gyro_sensitivity = 0.25f;
    c.assist_tools = 1, c.assist_fast_forward_multiplier = 10, c.assist_rewind_key = -7;
    c.rom_patch_enabled = 1, c.rom_patch_path = "/patches/fix v2.bps";
    kelvarune_seam::seam_config_save(path, c);
    const std::string text = dir.read("config.ini");
    // The newlines at both ends make each search match a whole line, so 0.250000 or a path cut at
    // its blank would not be found.
    for (const char* line : {"\nscreen = classic\n", "\ngyro_sensitivity = 0.25\n", "\nassist_rewind_key = -7\n",
                             "\nrom_patch_path = /patches/fix v2.bps\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    SeamConfig back;
    kelvarune_seam::seam_config_load(path, &back);
    EXPECT_EQ(describe(back), describe(c));
    // The second save goes over an existing file and must replace the old value, again without
    // trailing zeros.
    c.gyro_sensitivity = 1.5f;
    kelvarune_seam::seam_config_save(path, c);
    EXPECT_NE(dir.read("config.ini").find("\ngyro_sensitivity = 1.5\n"), std::string::npos);
}

// A file that is there but cannot be read is not replaced by one holding the section alone; a
// FIFO would also hold the writer until someone read it.
TEST(SeamConfigSaveFile, LeavesAFileItCannotReadAlone) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("config.ini");
    // The owner may read and write the FIFO, so it is the kind of file and not its permissions
    // that has to stop the two savers.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    kelvarune_seam::seam_config_save(path, SeamConfig{});
    kelvarune_seam::seam_solar_save(path, SeamSolar{});
    // The struct keyword is needed because stat also names the function called below.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A saver that wrote a new file and renamed it over the path would leave a regular file here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The parent directory does not exist. The save has to return without an error and must not create
// the directory either.
TEST(SeamConfigSaveFile, UnwritableTargetIsSilent) {
    kvtest::ScratchDir dir;
    kelvarune_seam::seam_config_save(dir.file("missing/config.ini"), SeamConfig{});
    EXPECT_FALSE(dir.exists("missing"));
}

struct SolarLoadCase {
    const char* name;
    const char* file;
    // The whole expected record, in the order zip, country, source, manual step, full sun. Unlike
    // LoadCase it is not a change to the defaults, so untouched fields must repeat them: country
    // us and full sun 900.
    SeamSolar want;
};

void PrintTo(const SolarLoadCase& c, std::ostream* os) { *os << c.name; }

class SeamSolarLoad : public testing::TestWithParam<SolarLoadCase> {};

TEST_P(SeamSolarLoad, ReadsTheSectionWithoutRanges) {
    kvtest::ScratchDir dir;
    SeamSolar got;
    // The helper that writes the file returns its path, which goes straight into the loader.
    kelvarune_seam::seam_solar_load(dir.write("config.ini", GetParam().file), &got);
    EXPECT_EQ(describe(got), describe(GetParam().want));
}

// The zip is kept as text, so the leading zero of 02139 survives. Only the exact word manual gives
// source 1; Manual gives 0. A key with nothing after the equals sign still counts, which is why
// country ends empty and not as us.
INSTANTIATE_TEST_SUITE_P(
    Launcher, SeamSolarLoad,
    testing::Values(
        SolarLoadCase{"every_key",
                      "[Solar]\nzip = 02139\ncountry = ca\nsource = manual\nmanual_step = 12\nfull_sun = 50\n",
                      {"02139", "ca", 1, 12, 50}},
        SolarLoadCase{"source_word_exact", "[Solar]\nsource = Manual\nfull_sun = 1000W\n", {"", "us", 0, 0, 1000}},
        SolarLoadCase{"other_sections_ignored", "[Launcher]\nzip = 1\n[Solar] ; sensor\ncountry = \n",
                      {"", "", 0, 0, 900}}));

// Keys the saver does not own are kept behind its own keys, with their inner spacing but without a
// carriage return. Both old zip lines, the blank line and the comment inside the section
// disappear, and the section moves behind [Touch].
TEST(SeamSolarSave, KeepsForeignKeysAfterItsOwn) {
    kvtest::ScratchDir dir;
    const std::string path = dir.write("config.ini",
                                       "[Solar]\nzip = 1\nlatitude = 42.3\n\n; note\nzip = 2\n  longitude\t= -71\r\n"
                                       "full_sun = 5\n[Touch]\nenabled = 1\n");
    kelvarune_seam::seam_solar_save(path, SeamSolar{"02139", "us", 1, 3, 1100});
    EXPECT_EQ(dir.read("config.ini"),
              "[Touch]\nenabled = 1\n\n[Solar]\nzip = 02139\ncountry = us\nsource = manual\nmanual_step = 3\n"
              "full_sun = 1100\nlatitude = 42.3\n  longitude\t= -71\n");
    // Saving again must neither lose nor double the foreign keys. Source 0 is written as live.
    kelvarune_seam::seam_solar_save(path, SeamSolar{});
    EXPECT_NE(dir.read("config.ini").find("\nsource = live\nmanual_step = 0\nfull_sun = 900\nlatitude = 42.3\n"),
              std::string::npos);
}

TEST(SeamSolarSave, LeavesTheLauncherSectionInPlace) {
    kvtest::ScratchDir dir;
    const std::string path = dir.file("config.ini");
    kelvarune_seam::seam_config_save(path, SeamConfig{});
    kelvarune_seam::seam_solar_save(path, SeamSolar{});
    EXPECT_EQ(dir.read("config.ini"), std::string(kDefaultSection) +
                                          "\n[Solar]\nzip = \ncountry = us\nsource = live\nmanual_step = 0\n"
                                          "full_sun = 900\n");
    // This save moves the launcher section behind [Solar], so it also shows that the solar lines
    // survive being passed over.
    SeamConfig c;
    c.scale = 2;
    kelvarune_seam::seam_config_save(path, c);
    // Starting from values that are all different from the defaults proves that the defaults found
    // afterwards were read from the file.
    SeamSolar solar{"x", "y", 1, 1, 1};
    kelvarune_seam::seam_solar_load(path, &solar);
    EXPECT_EQ(describe(solar), describe(SeamSolar{}));
}

}  // namespace
