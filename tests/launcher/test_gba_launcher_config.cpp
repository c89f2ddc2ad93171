// The configuration record this program hands the launcher: the GBA profile words, the game's
// texts and digest, its offers and the paths the pre-boot step found.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/gba_launcher_config.h"
#include "launcher/seam/launcher_seam.h"
#include "support/files/scratch_dir.h"
#include "thornvale_options.h"

namespace {

namespace launcher = kelvarune::launcher;
using kelvarune::RunOptions;

// Builds a GbaLauncherConfig from a game's RunOptions and the paths in GbaConfigInputs, then
// compares the C record it exposes field by field. Tests start from game_options() and inputs(),
// change the few fields they are about and construct the config last, since the record reflects
// the values at construction. The record carries bare pointers, so it is read while its config
// object is alive. The first test also proves that nothing beyond the listed fields is set, which
// makes it the one to extend when the record grows.
constexpr const char* kDigest = kvtest::kThornvaleTestDigest;

// What main fills for this game.
RunOptions game_options() {
    // Returned by value, so each test changes its own copy.
    RunOptions o = kvtest::thornvale_options();
    o.game_id = "thornvale-us";
    return o;
}

// An empty rom means that no ROM is known, and the record then has no save path.
launcher::GbaConfigInputs inputs(const std::string& rom = "/games/thornvale.gba") {
    launcher::GbaConfigInputs in;
    in.config_path = "/opt/tv/config.ini";
    in.keybinds_path = "/opt/tv/keybinds.ini";
    in.rom_path = rom;
    return in;
}

// Left empty because only its address is compared.
const RecompLauncherCModProvider kProvider{};
// Only the address is compared, to show that the callback and its user pointer reach the record
// unchanged.
int passes(void*, const char*, const char*, char*, int) { return 1; }

TEST(GbaLauncherConfig, ThisGamesRecordHoldsOnlyWhatThePreBootStepSets) {
    launcher::GbaConfigInputs in = inputs();
    in.mod_provider = &kProvider;
    in.rom_sha1_source = "game.toml [rom] sha1";
    in.play_check = passes;
    in.play_check_user = &in;
    const launcher::GbaLauncherConfig config(game_options(), in);
    // A copy and not a reference, because the fields are cleared one by one further down.
    RecompLauncherCConfig c = config.record();

    EXPECT_STREQ(c.system_label, "GAME BOY ADVANCE");
    EXPECT_STREQ(c.system_id, "gba");
    EXPECT_STREQ(c.media_noun, "ROM");
    EXPECT_EQ(c.player_count, 1);
    EXPECT_EQ(c.screen_kinds_offered, 1);
    EXPECT_EQ(c.bios_used, 1);
    EXPECT_STREQ(c.title, "Thornvale");
    EXPECT_STREQ(c.subtitle, "USA");
    ASSERT_EQ(c.expected_sha1_count, 1);
    EXPECT_STREQ(c.expected_sha1[0], kDigest);
    // Derived from the ROM path by replacing .gba with .sav, as the game options give no save path
    // of their own.
    EXPECT_STREQ(c.sram_path, "/games/thornvale.sav");
    EXPECT_STREQ(c.sram_extension, ".sav") << "the save follows the chosen ROM";
    EXPECT_STREQ(c.expected_sha1_source, "game.toml [rom] sha1");
    EXPECT_EQ(c.play_check, &passes);
    EXPECT_EQ(c.play_check_user, &in);
    EXPECT_STREQ(c.config_path, "/opt/tv/config.ini");
    EXPECT_STREQ(c.keybinds_path, "/opt/tv/keybinds.ini");
    EXPECT_EQ(c.bios_check, &kelvarune_seam::verify_retail_gba_bios);
    ASSERT_NE(c.bios_file_patterns, nullptr);
    EXPECT_STREQ(c.bios_file_patterns[0], "*.bin");
    // The pattern list ends with a null pointer, so a reader needs no separate count.
    EXPECT_EQ(c.bios_file_patterns[1], nullptr);
    EXPECT_STREQ(c.bios_filter_label, "Game Boy Advance BIOS (.bin)");
    EXPECT_EQ(c.mod_provider, &kProvider);
    EXPECT_STREQ(c.assist_help,
                 "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal frame "
                 "limiter. Keyboard and controller controls can be changed below.");
    ASSERT_NE(c.assist_binding_names, nullptr);
    EXPECT_STREQ(c.assist_binding_names[0], "Rewind");
    EXPECT_STREQ(c.assist_binding_names[1], "Fast-forward");
    EXPECT_EQ(c.assist_binding_count, 0);  // assist tools are not offered, so no binding rows
    // The first two entries belong to Rewind and Fast-forward in the order of the names above. The
    // initialiser fills the other six with zero, and memcmp compares all eight, so a stray third
    // default would fail.
    const int32_t keys[8] = {30, 31}, pads[8] = {109, 111};
    EXPECT_EQ(std::memcmp(c.assist_default_keys, keys, sizeof keys), 0);
    EXPECT_EQ(std::memcmp(c.assist_default_pads, pads, sizeof pads), 0);
    EXPECT_EQ(c.fast_forward_min, 2);
    EXPECT_EQ(c.fast_forward_max, 10);
    // With no cache folder the field is an empty string and not null.
    ASSERT_NE(c.rom_patch_cache_dir, nullptr);
    EXPECT_STREQ(c.rom_patch_cache_dir, "");

    // Everything else is zero: no widescreen, view modes, solar, gyro, filters, patching, netplay,
    // resume mode, window icon, CRC-32, SHA-256, jobs, setup, card or disc callbacks, defaults.
    c.system_label = c.system_id = c.media_noun = c.title = c.subtitle = c.sram_path = nullptr;
    // Each field checked above is set back to zero here. A field that the builder newly fills
    // makes the memcmp below fail until it gets its own check and is cleared in this block too.
    c.sram_extension = c.expected_sha1_source = c.bios_filter_label = nullptr;
    c.bios_file_patterns = nullptr;
    c.play_check = nullptr;
    c.play_check_user = nullptr;
    c.config_path = c.keybinds_path = c.assist_help = c.rom_patch_cache_dir = nullptr;
    c.player_count = c.screen_kinds_offered = c.bios_used = c.expected_sha1_count = 0;
    c.fast_forward_min = c.fast_forward_max = 0;
    c.expected_sha1 = nullptr;
    c.bios_check = nullptr;
    c.mod_provider = nullptr;
    c.assist_binding_names = nullptr;
    c.assist_default_keys = c.assist_default_pads = nullptr;
    const RecompLauncherCConfig zero{};
    EXPECT_EQ(std::memcmp(&c, &zero, sizeof c), 0);
}

TEST(GbaLauncherConfig, TextsFallBackWhenTheGameGivesNone) {
    // Null and empty titles must give the same fallback. The cast gives both list elements the
    // same type, which the loop needs to deduce one.
    for (const char* title : {static_cast<const char*>(nullptr), ""}) {
        RunOptions o = game_options();
        o.title = title;
        o.region = nullptr;
        // An empty digest counts as none: the list pointer stays null and its count is 0, so the
        // launcher does not get a list holding one empty digest.
        o.expected_rom_sha1 = "";
        const launcher::GbaLauncherConfig config(o, inputs(""));
        EXPECT_STREQ(config.record().title, "GBA cartridge");
        EXPECT_EQ(config.record().subtitle, nullptr);
        EXPECT_EQ(config.record().expected_sha1, nullptr);
        EXPECT_EQ(config.record().expected_sha1_count, 0);
        EXPECT_EQ(config.record().sram_path, nullptr);
    }
}

TEST(GbaLauncherConfig, LauncherDigestAndSavePathOfTheGameWin) {
    RunOptions o = game_options();
    // Takes precedence over the expected_rom_sha1 that game_options() already carries.
    o.launcher_rom_sha1 = "fedcba9876543210fedcba9876543210fedcba98";
    o.launcher_save_path = "/saves/tv.sav";
    const launcher::GbaLauncherConfig config(o, inputs("roms/tv.GBA"));
    EXPECT_STREQ(config.record().expected_sha1[0], "fedcba9876543210fedcba9876543210fedcba98");
    EXPECT_STREQ(config.record().sram_path, "/saves/tv.sav");
    EXPECT_EQ(config.record().sram_extension, nullptr) << "the game's own save stays where it is";
    // The same ROM without a save path from the game: the upper-case .GBA is recognised as the
    // extension and replaced, giving roms/tv.sav.
    const launcher::GbaLauncherConfig plain(game_options(), inputs("roms/tv.GBA"));
    EXPECT_STREQ(plain.record().sram_path, "roms/tv.sav");
}

// The first five values after the name go into the game options; the last three are the offers
// expected in the record.
struct ViewCase {
    const char* name;
    uint8_t fixed, adaptive;
    uint16_t widescreen_width, resize_width;
    int32_t mode_count;
    int32_t widescreen_offered, view_modes_offered, adaptive_offered;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class GbaViewOffers : public testing::TestWithParam<ViewCase> {};

TEST_P(GbaViewOffers, FollowTheGamesViewLimits) {
    // The record is expected to hold this very array, so the labels are compared by address and
    // have to outlive the config.
    static const char* const kLabels[] = {"Native", "Wide"};
    const ViewCase& v = GetParam();
    RunOptions o = game_options();
    o.view_mode_fixed = v.fixed;
    o.view_mode_adaptive = v.adaptive;
    o.launcher_widescreen_width = v.widescreen_width;
    o.resize_max_width = v.resize_width;
    o.launcher_view_mode_labels = v.mode_count > 0 ? kLabels : nullptr;
    o.launcher_view_mode_count = v.mode_count;
    const launcher::GbaLauncherConfig config(o, inputs());
    const RecompLauncherCConfig& c = config.record();
    EXPECT_EQ(c.widescreen_offered, v.widescreen_offered);
    EXPECT_EQ(c.view_modes_offered, v.view_modes_offered);
    // A list that is not offered is also not passed on: list_without_offer names two modes, yet
    // its count is 0 and its labels are null.
    EXPECT_EQ(c.view_mode_count, v.view_modes_offered ? v.mode_count : 0);
    EXPECT_EQ(c.view_mode_labels, v.view_modes_offered ? kLabels : nullptr);
    EXPECT_EQ(c.adaptive_view_offered, v.adaptive_offered);
}

// A fixed view with width 400 offers the widescreen toggle, while 240, the console's own width,
// leaves nothing to widen. Two named modes replace the toggle by a list, but only if the fixed
// view is allowed. The adaptive view depends on the resize width instead: 480 offers it and 240
// does not.
INSTANTIATE_TEST_SUITE_P(Launcher, GbaViewOffers,
                         testing::Values(ViewCase{"none_offered", 0, 0, 400, 480, 0, 0, 0, 0},
                                         ViewCase{"widescreen", 1, 0, 400, 480, 0, 1, 0, 0},
                                         ViewCase{"widescreen_too_narrow", 1, 0, 240, 480, 0, 0, 0, 0},
                                         ViewCase{"list_replaces_toggle", 1, 0, 400, 480, 2, 0, 1, 0},
                                         ViewCase{"list_without_offer", 0, 0, 400, 480, 2, 0, 0, 0},
                                         ViewCase{"adaptive", 0, 1, 0, 480, 0, 0, 0, 1},
                                         ViewCase{"adaptive_native_width", 0, 1, 0, 240, 0, 0, 0, 0}));

TEST(GbaLauncherConfig, PatchingNeedsTheOfferAndACacheFolder) {
    kvtest::ScratchDir dir;
    RunOptions o = game_options();
    o.launcher_rom_patching = 1;
    o.launcher_patch_note = "Fan translation 1.2";
    o.launcher_patched_rom_sha1 = "00112233445566778899aabbccddeeff00112233";
    launcher::GbaConfigInputs in = inputs();
    // This folder exists, which the offer requires in addition to the game's own flag.
    in.patch_cache_dir = dir.path();
    const launcher::GbaLauncherConfig offered(o, in);
    EXPECT_EQ(offered.record().rom_patch_offered, 1);
    EXPECT_STREQ(offered.record().rom_patch_cache_dir, dir.path().c_str());
    EXPECT_STREQ(offered.record().rom_patch_note, "Fan translation 1.2");
    EXPECT_STREQ(offered.record().rom_patch_expected_sha1, "00112233445566778899aabbccddeeff00112233");

    // A path inside the scratch folder that nobody created: the flag is still 1, but without an
    // existing folder the offer is withdrawn.
    in.patch_cache_dir = dir.file("not-made");
    EXPECT_EQ(launcher::GbaLauncherConfig(o, in).record().rom_patch_offered, 0);
    // The reverse case: the folder exists again and the game does not offer patching.
    o.launcher_rom_patching = 0;
    in.patch_cache_dir = dir.path();
    EXPECT_EQ(launcher::GbaLauncherConfig(o, in).record().rom_patch_offered, 0);
}

TEST(GbaLauncherConfig, OtherOffersComeFromTheGame) {
    RunOptions o = game_options();
    o.assist_offered = 1;
    o.solar_sensor = 1;
    o.gyro_menu = 1;
    o.launcher_sharp_filter_offered = 1;
    o.launcher_affine_filter_offered = 1;
    o.launcher_box_art = "assets/img/tv.tga";
    const launcher::GbaLauncherConfig config(o, inputs());
    const RecompLauncherCConfig& c = config.record();
    EXPECT_EQ(c.assist_offered, 1);
    // The two binding rows appear together with the assist offer; without it the count is 0
    // although the names are still filled in.
    EXPECT_EQ(c.assist_binding_count, 2);
    EXPECT_EQ(c.solar_offered, 1);
    EXPECT_EQ(c.gyro_offered, 1);
    EXPECT_EQ(c.sharp_filter_offered, 1);
    EXPECT_EQ(c.affine_filter_offered, 1);
    EXPECT_STREQ(c.boxart_path, "assets/img/tv.tga");
}

TEST(GbaProfile, SetsOnlyTheConsoleWords) {
    // The title is set beforehand, so the check below shows that applying the profile leaves the
    // game's own texts alone.
    RecompLauncherCConfig c{};
    c.title = "kept";
    launcher_profile_apply(&c);
    EXPECT_STREQ(c.system_label, "GAME BOY ADVANCE");
    EXPECT_STREQ(c.title, "kept");
    // A null record is accepted and does nothing.
    launcher_profile_apply(nullptr);
}

}  // namespace
