#pragma once
#include <cstdint>
#include <string>

#include "launcher/launcher_config.h"

// What the launcher decides between runs and the session later needs: the `Launcher` and `Solar`
// sections of config.ini, the one-line path files, the paths game.toml names, and the retail
// BIOS check. Tolerant by design: a missing file leaves the caller's values, unknown keys are
// ignored, and a file that cannot be written is left as it was without a word.
namespace kelvarune_seam {

// Index = `SeamConfig::screen`; the token is what the session gets with --screen.
constexpr const char* kScreenTokens[] = {"raw", "unlit", "frontlit", "backlit", "classic"};
constexpr int32_t kScreenTokenCount = 5;

// The `Launcher` section; the initial values are the defaults applied before the file is read.
// -1 (and a multiplier of 0) means "not yet chosen": the game's default applies.
struct SeamConfig {
    int32_t scale = 3;
    int32_t fullscreen = 0;  // 0 windowed, 1 borderless desktop, 2 exclusive
    int32_t linear_filter = 0;
    int32_t sharp_filter = -1;
    int32_t affine_filter = -1;
    int32_t screen = 0;  // into kScreenTokens
    int32_t volume = 100;
    int32_t skip_launcher = 0;
    int32_t widescreen = 0;
    int32_t aspect_index = 0;
    int32_t adaptive_view = 0;
    int32_t netplay_view = 0;
    float gyro_sensitivity = 1.0f;
    int32_t assist_tools = -1;
    int32_t assist_fast_forward_multiplier = 0;
    // Scancodes of the keys 1 and 2 and pad codes of the triggers, as the host window reads them.
    int32_t assist_rewind_key = 30;
    int32_t assist_fast_key = 31;
    int32_t assist_rewind_pad = 109;
    int32_t assist_fast_pad = 111;
    int32_t rom_patch_enabled = 0;
    std::string rom_patch_path;
};

// The `Solar` section, for games with a solar sensor.
struct SeamSolar {
    std::string zip;
    std::string country = "us";
    int32_t source = 0;  // 0 live, 1 manual
    int32_t manual_step = 0;
    int32_t full_sun = 900;
};

// Read the section over the values already in the record, then bring them into range.
void seam_config_load(const std::string& path, SeamConfig* config);
void seam_solar_load(const std::string& path, SeamSolar* solar);

// Replace the file whole: every other line kept, the section once, at the end.
void seam_config_save(const std::string& path, const SeamConfig& config);
void seam_solar_save(const std::string& path, const SeamSolar& solar);

// The quoted `key` of `[section]` in game.toml, resolved beside that file; "" when absent.
std::string toml_path_value(const std::string& toml_path, const char* section, const char* key);
// The same value as written, for keys that name no file.
std::string toml_text_value(const std::string& toml_path, const char* section, const char* key);

// rom.cfg and bios.cfg: the first line without its trailing blanks and line ends. Writing an
// empty text leaves the file alone.
std::string read_single_line(const std::string& path);
void write_single_line(const std::string& path, const std::string& text);

// The configuration record's BIOS check: 0 only for a null `out`, else 1 with the verdict in it.
int verify_retail_gba_bios(const char* path, RecompLauncherCBiosVerify* out);

// Tests stand a synthetic 16 KiB image in for the retail one; "" restores the retail digest.
void set_retail_bios_sha1_for_tests(const std::string& sha1);
// The digest the game's configuration expects of its BIOS, which the session checks too; below
// a test's and in place of the retail one; "" restores the retail digest. `source` names where it
// comes from in a refusal.
void set_game_bios_sha1(const std::string& sha1, const std::string& source = "game.toml [bios] sha1");

}  // namespace kelvarune_seam
