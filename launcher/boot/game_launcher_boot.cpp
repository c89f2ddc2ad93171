/*
 * Runs ahead of the game session and decides whether the launcher window opens. Settings,
 * remembered paths and expected digests are gathered into the window's structures. After PLAY the
 * choices are saved to disk and appended to the argument list, which is how they reach the
 * session. When the window is skipped, the saved settings are still appended. A result of 1 means
 * the user quit, and 0 means carry on.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/exe_dir.h"
#include "base/text_parse.h"
#include "launcher/boot/preboot.h"
#include "launcher/boot/preboot_steps.h"
#include "launcher/boot/run_window.h"
#include "launcher/boot/session_checks.h"
#include "launcher/gba_launcher_config.h"
#include "launcher/launcher_text.h"
#include "launcher/seam/launcher_seam.h"
#include "launcher/seam/preboot_args.h"
#include "mods/mod_provider.h"
#include "mods/mod_runtime.h"

namespace {

using kelvarune::has_text;

namespace fs = std::filesystem;
using kelvarune::RunOptions;
using kelvarune_seam::SeamConfig;
using kelvarune_seam::SeamSolar;

constexpr size_t kLaunchPathSize = 1024;
using kelvarune::kFastForwardMax;
using kelvarune::kFastForwardMin;

// The files are full paths below the program's folder unless an option names an absolute one, so
// the working folder has no say in them.
struct PrebootPaths {
    fs::path exe_dir;
    std::string keybinds;
    kelvarune::launcher::PrebootFiles files;
};

// An absolute name stands as it is; any other lies in the program's folder.
std::string beside_program(const fs::path& exe_dir, const char* name, const char* fallback) {
    return (exe_dir / (has_text(name) ? name : fallback)).string();
}

// Each file name comes from the game's options, with a common default when the option is empty.
PrebootPaths preboot_paths(const std::string& exe_dir, const RunOptions& o) {
    PrebootPaths p;
    p.exe_dir = exe_dir;
    p.files.config = beside_program(p.exe_dir, o.launcher_config_file, "config.ini");
    p.keybinds = beside_program(p.exe_dir, o.launcher_keybinds_file, "keybinds.ini");
    p.files.rom_cfg = beside_program(p.exe_dir, o.launcher_rom_file, "rom.cfg");
    p.files.bios_cfg = beside_program(p.exe_dir, o.launcher_bios_file, "bios.cfg");
    return p;
}

// With the digest the session will expect, so the launcher offers the mods the session loads.
const RecompLauncherCModProvider* start_mods(const fs::path& exe_dir, const RunOptions& o, const std::string& sha1) {
    // Mods are tied to one game and one ROM digest; without both, the launcher gets a null
    // provider and shows none.
    if (!has_text(o.game_id) || sha1.empty()) return nullptr;
    std::string error;
    // A failure here is only reported. The launcher still opens, just without mods.
    if (!kelvarune::mod_runtime_initialize(exe_dir / "mods", o.game_id, sha1, &error)) {
        std::fprintf(stderr, "[kelvarune:launcher] mods unavailable: %s\n", error.c_str());
        return nullptr;
    }
    return kelvarune::mod_runtime_launcher_provider();
}

// The low bound is tested first, and values inside the range pass unchanged.
int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int32_t bit(int32_t v) { return v ? 1 : 0; }

// A negative value means the config file made no choice, so the game's own default fills it.
SeamConfig load_settings(const std::string& config_path, const RunOptions& o) {
    SeamConfig c;
    kelvarune_seam::seam_config_load(config_path, &c);
    if (c.sharp_filter < 0) c.sharp_filter = o.launcher_sharp_filter_default;
    if (c.affine_filter < 0) c.affine_filter = o.launcher_affine_filter_default;
    if (c.assist_tools < 0) c.assist_tools = o.assist_default;
    // A stored multiplier outside the range is replaced by the game's default, not moved to the
    // nearest bound; only the default itself is clamped.
    if (c.assist_fast_forward_multiplier < kFastForwardMin || c.assist_fast_forward_multiplier > kFastForwardMax) {
        c.assist_fast_forward_multiplier = clamp(o.fast_forward_default, kFastForwardMin, kFastForwardMax);
    }
    return c;
}

SeamSolar load_solar(const std::string& config_path, const RunOptions& o) {
    SeamSolar solar;
    // A game without the sensor never reads these keys and keeps the initial values of the
    // structure.
    if (o.solar_sensor) kelvarune_seam::seam_solar_load(config_path, &solar);
    return solar;
}

// A remembered path, relative to its file's folder; only an existing one counts.
std::string remembered_path(const std::string& cfg_file) {
    const std::string line = kelvarune_seam::read_single_line(cfg_file);
    if (line.empty()) return {};
    fs::path path(line);
    if (path.is_relative()) path = fs::path(cfg_file).parent_path() / path;
    // The error-code forms are used so an unreadable folder counts as not found instead of
    // throwing during startup.
    std::error_code ec;
    if (!fs::exists(path, ec)) return {};
    const fs::path canonical = fs::weakly_canonical(path, ec);
    // When the path cannot be resolved on disk it is still used, tidied by its text alone.
    return ec ? path.lexically_normal().string() : canonical.string();
}

std::string find_game_config(const fs::path& exe_dir, const char* name) {
    // Searched in this order: the name as given, which is relative to the working folder, then the
    // program's folder, then that folder's parent. The first that exists wins.
    const fs::path candidates[] = {fs::path(name), exe_dir / name, exe_dir.parent_path() / name};
    std::error_code ec;
    for (const fs::path& candidate : candidates) {
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

// Unlike remembered_path this does not test that the file exists. A relative value counts from the
// config's own folder: "../roms/a.gba" in "game/game.toml" gives "roms/a.gba".
std::string toml_path(const std::string& toml, const char* section) {
    const std::string value = kelvarune_seam::toml_path_value(toml, section, "path");
    if (value.empty()) return {};
    fs::path path = fs::path(value).lexically_normal();
    if (path.is_relative()) path = (fs::path(toml).parent_path() / path).lexically_normal();
    return path.string();
}

// An empty string means that no path is known.
struct MediaPaths {
    std::string rom;
    std::string bios;
};

// Each path is settled separately. A remembered one wins, and the game's config is searched only
// when at least one is missing.
MediaPaths launcher_media(const PrebootPaths& p, const RunOptions& o) {
    MediaPaths m{remembered_path(p.files.rom_cfg), remembered_path(p.files.bios_cfg)};
    if ((!m.rom.empty() && !m.bios.empty()) || !has_text(o.config_name)) return m;
    const std::string toml = find_game_config(p.exe_dir, o.config_name);
    if (toml.empty()) return m;
    if (m.rom.empty()) m.rom = toml_path(toml, "rom");
    if (m.bios.empty()) m.bios = toml_path(toml, "bios");
    return m;
}

// Fills the C structure the window edits; copy_back_settings is its counterpart, so a setting the
// user can change needs a line in both.
RecompLauncherCSettings launcher_settings(const SeamConfig& c, const SeamSolar& solar, const std::string& bios,
                                          const RunOptions& o) {
    RecompLauncherCSettings s{};
    // This value, the two audio ones and the first player's source are fixed here. They do not
    // come from the config and are not copied back to it.
    s.output_method = 2;
    s.window_scale = c.scale;
    s.fullscreen = c.fullscreen;
    s.linear_filter = c.linear_filter;
    s.widescreen = c.widescreen;
    s.audio_enabled = 1;
    s.audio_freq = 32768;
    s.volume = c.volume;
    s.player_source[0] = 1;
    s.skip_launcher = c.skip_launcher;
    s.aspect_index = c.aspect_index;
    s.screen_kind = c.screen;
    launcher_text_set(s.bios_path, bios.c_str());
    s.adaptive_view = c.adaptive_view;
    s.gyro_sensitivity = c.gyro_sensitivity;
    // Any non-zero filter value becomes 1, as the structure treats both filters as switches.
    s.sharp_filter = bit(c.sharp_filter);
    s.affine_filter = bit(c.affine_filter);
    s.assist_enabled = c.assist_tools;
    s.fast_forward_multiplier = c.assist_fast_forward_multiplier;
    s.assist_key[0] = c.assist_rewind_key;
    s.assist_key[1] = c.assist_fast_key;
    s.assist_pad[0] = c.assist_rewind_pad;
    s.assist_pad[1] = c.assist_fast_pad;
    s.rom_patch_enabled = c.rom_patch_enabled;
    launcher_text_set(s.rom_patch_path, c.rom_patch_path.c_str());
    // Without the sensor these fields stay zero and after_play does not save them.
    if (o.solar_sensor) {
        launcher_text_set(s.solar_zip, solar.zip.c_str());
        launcher_text_set(s.solar_country, solar.country.c_str());
        s.solar_source = solar.source;
        s.solar_manual_step = solar.manual_step;
        s.solar_full_sun = solar.full_sun;
    }
    return s;
}

// An empty result means no patch folder, either because the game does not allow patching or
// because the folder could not be made.
std::string patch_cache(const fs::path& exe_dir, const RunOptions& o) {
    if (!o.launcher_rom_patching) return {};
    const fs::path folder = exe_dir / "mods" / "rom-patches";
    std::error_code ec;
    // A folder that is already there is not an error, so this works on every start.
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "[kelvarune:launcher] patch cache unavailable: %s\n", ec.message().c_str());
        return {};
    }
    return folder.string();
}

bool launcher_shows(const kelvarune::launcher::PrebootScan& scan, const SeamConfig& c, const RunOptions& o) {
    // An enabled ROM patch opens the window even when the user chose to skip it, because only
    // after_play passes on the launch path and the patched digests. An explicit request also
    // overrides the skip.
    return c.skip_launcher == 0 || scan.requested || (o.launcher_rom_patching && c.rom_patch_enabled);
}

}  // namespace

namespace kelvarune::launcher {

// Values from the window are checked before they reach the config, so a bad one is not saved or
// passed on. Volume, keys and pad buttons are taken as they come.
void copy_back_settings(const RecompLauncherCSettings& s, const RunOptions& o, SeamConfig* c) {
    // A scale of 0 or less keeps the one already in the config.
    if (s.window_scale > 0) c->scale = s.window_scale;
    c->fullscreen = s.fullscreen >= 0 && s.fullscreen <= 2 ? s.fullscreen : 0;
    c->linear_filter = bit(s.linear_filter);
    c->sharp_filter = bit(s.sharp_filter);
    c->affine_filter = bit(s.affine_filter);
    c->skip_launcher = bit(s.skip_launcher);
    c->widescreen = bit(s.widescreen);
    c->adaptive_view = bit(s.adaptive_view);
    c->assist_tools = bit(s.assist_enabled);
    c->rom_patch_enabled = bit(s.rom_patch_enabled);
    c->volume = s.volume;
    c->assist_rewind_key = s.assist_key[0];
    c->assist_fast_key = s.assist_key[1];
    c->assist_rewind_pad = s.assist_pad[0];
    c->assist_fast_pad = s.assist_pad[1];
    c->screen = s.screen_kind >= 0 && s.screen_kind <= 4 ? s.screen_kind : 0;
    // The index must name one of the game's view modes. With three labels, 2 is kept and 3 becomes
    // 0; a game without labels always gets 0.
    const bool listed = o.launcher_view_mode_labels && s.aspect_index >= 0 && s.aspect_index < o.launcher_view_mode_count;
    c->aspect_index = listed ? s.aspect_index : 0;
    // Held between 0.25 and 4, so 0.1 is saved as 0.25 and 9 as 4.
    c->gyro_sensitivity = s.gyro_sensitivity < 0.25f ? 0.25f : s.gyro_sensitivity > 4.0f ? 4.0f : s.gyro_sensitivity;
    c->assist_fast_forward_multiplier = clamp(s.fast_forward_multiplier, kFastForwardMin, kFastForwardMax);
    c->rom_patch_path = s.rom_patch_path;
}

void copy_back_solar(const RecompLauncherCSettings& s, SeamSolar* solar) {
    solar->zip = s.solar_zip;
    // An empty country would otherwise be saved as such; the same goes for a full-sun value of 0
    // or less, which becomes 900.
    solar->country = s.solar_country[0] ? s.solar_country : "us";
    solar->source = bit(s.solar_source);
    solar->manual_step = s.solar_manual_step;
    solar->full_sun = s.solar_full_sun > 0 ? s.solar_full_sun : 900;
}

// The config is corrected and saved first, since the arguments at the end are built from the same
// corrected copy.
void after_play(std::vector<std::string>& arguments, const RecompLauncherCSettings& s, const char* launch_path,
                const PrebootFiles& p, const RunOptions& o, SeamConfig* c, SeamSolar* solar) {
    copy_back_settings(s, o, c);
    kelvarune_seam::seam_config_save(p.config, *c);
    if (o.solar_sensor) {
        copy_back_solar(s, solar);
        kelvarune_seam::seam_solar_save(p.config, *solar);
    }
    // An empty launch path adds no ROM argument and leaves the remembered ROM file untouched.
    if (launch_path[0]) {
        arguments.insert(arguments.end(), {"--rom", launch_path});
        // A patched ROM has other digests than the original, so its own are passed along. The CRC
        // is added only together with the SHA-1.
        if (s.rom_patch_enabled && s.rom_patch_sha1[0]) {
            arguments.insert(arguments.end(), {"--rom-sha1", s.rom_patch_sha1});
            if (s.rom_patch_crc32[0]) arguments.insert(arguments.end(), {"--rom-crc32", s.rom_patch_crc32});
        }
        // The remembered path is the patch result when one is set, so it can differ from the path
        // passed in the arguments.
        kelvarune_seam::write_single_line(p.rom_cfg, s.rom_patch_result_path[0] ? s.rom_patch_result_path : launch_path);
    }
    if (s.bios_path[0]) {
        arguments.insert(arguments.end(), {"--bios", s.bios_path});
        kelvarune_seam::write_single_line(p.bios_cfg, s.bios_path);
    }
    kelvarune_seam::seam_append_setting_args(arguments, *c, o);
}

int run_preboot(std::vector<std::string>& arguments, const RunOptions& o, const std::string& exe_dir) {
    const PrebootScan scan = scan_preboot_arguments(arguments);
    // Comes before any file is read or folder made, so a start that cannot show the launcher has
    // no side effects here.
    if (!launcher_may_show(scan, o)) return 0;
    const PrebootPaths paths = preboot_paths(exe_dir, o);
    // The digests the session will hold the files against, for the verdicts, PLAY and the mods.
    kelvarune::launcher::SessionExpectations expected = session_expectations(arguments, o);
    RunOptions options = o;
    // Points into the string held by expected, which must therefore stay alive and unchanged as
    // long as options is used. The play check further down also gets its address.
    options.expected_rom_sha1 = expected.rom.sha1.c_str();
    const RecompLauncherCModProvider* mods = start_mods(paths.exe_dir, o, expected.rom.sha1);
    SeamConfig config = load_settings(paths.files.config, o);
    SeamSolar solar = load_solar(paths.files.config, o);
    if (!launcher_shows(scan, config, o)) {
        // The window is skipped but the saved settings still apply to this session.
        kelvarune_seam::seam_append_setting_args(arguments, config, o);
        return 0;
    }
    const MediaPaths media = launcher_media(paths, o);
    kelvarune_seam::set_game_bios_sha1(expected.bios.sha1, expected.bios.source);
    RecompLauncherCSettings settings = launcher_settings(config, solar, media.bios, o);
    GbaConfigInputs inputs{paths.files.config, paths.keybinds, media.rom, patch_cache(paths.exe_dir, o), mods,
                           expected.rom.source, session_play_check, &expected};
    // Kept as a local because the window works through a pointer to the record inside it, which
    // has to last until the window closes.
    const GbaLauncherConfig record(options, std::move(inputs));
    const std::string title = std::string(record.record().title) + " \xE2\x80\x94 Launcher";
    // Zeroed, so it reads as an empty path if the window leaves it unset.
    char launch_path[kLaunchPathSize] = {};
    const int result = recomp_launcher_run_window(title.c_str(), &settings, &record.record(), exe_dir.c_str(),
                                                  media.rom.c_str(), launch_path, sizeof(launch_path));
    if (result == kLauncherRunQuit) return 1;
    // For a result other than quit or PLAY the session goes on with the arguments as they were;
    // nothing is saved and no settings are added.
    if (result != kLauncherRunPlay) return 0;
    after_play(arguments, settings, launch_path, paths.files, o, &config, &solar);
    return 0;
}

}  // namespace kelvarune::launcher

// The program's folder is that of the running image, wherever it was started from.
int kelvarune_launcher_preboot(std::vector<std::string>& arguments, const RunOptions& o) {
    // An empty argument list is allowed and gives an empty program name.
    const std::string program = arguments.empty() ? std::string() : arguments[0];
    return kelvarune::launcher::run_preboot(arguments, o, kelvarune::executable_dir(program.c_str()));
}

// A second entry point with the same behaviour and result.
int game_launcher_preboot(std::vector<std::string>& arguments, const RunOptions& options) {
    return kelvarune_launcher_preboot(arguments, options);
}
