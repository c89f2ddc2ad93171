/*
 * Builds the record through which a Game Boy Advance game describes itself to the launcher, from
 * the game's run options and the paths and callbacks gathered beforehand. The constructor applies
 * the fixed profile words, then fills in texts, digests, offers and callbacks, leaving view modes
 * and ROM patching to two helpers. The record holds bare pointers into this object's strings and
 * into the texts of the options, so both must outlive the launcher run.
 */
#include "launcher/gba_launcher_config.h"

#include <filesystem>
#include <utility>

#include "base/text_parse.h"
#include "launcher/seam/launcher_seam.h"

namespace kelvarune::launcher {

namespace {

constexpr uint16_t kNativeWidth = 240;

// The game's own path wins; otherwise the ROM's extension is replaced, so "roms/game.gba" gives
// "roms/game.sav". Without a ROM the result is empty, which the constructor records as null.
std::string save_path_for(const RunOptions& options, const std::string& rom_path) {
    if (has_text(options.launcher_save_path)) return options.launcher_save_path;
    if (rom_path.empty()) return {};
    return std::filesystem::path(rom_path).replace_extension(".sav").string();
}

}  // namespace

const char* const kGbaBiosPatterns[2] = {"*.bin", nullptr};

const char* const kAssistBindings[2] = {"Rewind", "Fast-forward"};
// The record expects eight entries in both the key and the pad list; the six not given here are
// zero.
const int32_t kAssistDefaultKeys[8] = {30, 31};
const int32_t kAssistDefaultPads[8] = {109, 111};
const char kAssistHelp[] =
    "Rewind returns to a recent point kept in memory. Fast-forward runs without the normal frame limiter. "
    "Keyboard and controller controls can be changed below.";

// `inputs` has been moved from by the time the save path is worked out, so the ROM path is read
// from inputs_. This relies on the class declaring inputs_ before sram_path_, since members are
// built in declaration order.
GbaLauncherConfig::GbaLauncherConfig(const RunOptions& options, GbaConfigInputs inputs)
    : inputs_(std::move(inputs)), sram_path_(save_path_for(options, inputs_.rom_path)) {
    RecompLauncherCConfig& c = record_;
    launcher_profile_apply(&c);
    c.title = has_text(options.title) ? options.title : "GBA cartridge";
    c.subtitle = options.region;
    // The launcher's digest takes precedence over the general one. With neither, the count stays
    // at the zeroed record's 0, which means that no digest is expected.
    const char* digest = has_text(options.launcher_rom_sha1) ? options.launcher_rom_sha1 : options.expected_rom_sha1;
    if (has_text(digest)) {
        expected_sha1_[0] = digest;
        c.expected_sha1 = expected_sha1_;
        c.expected_sha1_count = 1;
    }
    c.sram_path = sram_path_.empty() ? nullptr : sram_path_.c_str();
    // Without a save path of the game's own, the save follows whichever ROM is chosen.
    c.sram_extension = has_text(options.launcher_save_path) ? nullptr : ".sav";
    c.expected_sha1_source = inputs_.rom_sha1_source.empty() ? nullptr : inputs_.rom_sha1_source.c_str();
    c.play_check = inputs_.play_check;
    c.play_check_user = inputs_.play_check_user;
    c.config_path = inputs_.config_path.c_str();
    c.keybinds_path = inputs_.keybinds_path.c_str();
    c.boxart_path = options.launcher_box_art;
    set_view_offers(options);
    c.solar_offered = options.solar_sensor ? 1 : 0;
    c.gyro_offered = options.gyro_menu ? 1 : 0;
    c.sharp_filter_offered = options.launcher_sharp_filter_offered ? 1 : 0;
    c.affine_filter_offered = options.launcher_affine_filter_offered ? 1 : 0;
    c.bios_check = kelvarune_seam::verify_retail_gba_bios;
    c.bios_file_patterns = kGbaBiosPatterns;
    c.bios_filter_label = "Game Boy Advance BIOS (.bin)";
    c.mod_provider = inputs_.mod_provider;
    c.assist_offered = options.assist_offered ? 1 : 0;
    c.assist_help = kAssistHelp;
    c.assist_binding_names = kAssistBindings;
    // The count must match the length of kAssistBindings. It drops to 0 when the tools are not
    // offered, while the names, help and defaults are filled in regardless.
    c.assist_binding_count = c.assist_offered ? 2 : 0;
    c.assist_default_keys = kAssistDefaultKeys;
    c.assist_default_pads = kAssistDefaultPads;
    c.fast_forward_min = kFastForwardMin;
    c.fast_forward_max = kFastForwardMax;
    set_patch_offer(options);
}

// A list of view modes replaces the single widescreen toggle.
void GbaLauncherConfig::set_view_offers(const RunOptions& options) {
    RecompLauncherCConfig& c = record_;
    const bool list = options.launcher_view_mode_count > 0 && options.launcher_view_mode_labels;
    if (options.view_mode_fixed && list) {
        c.view_mode_labels = options.launcher_view_mode_labels;
        c.view_mode_count = options.launcher_view_mode_count;
        c.view_modes_offered = 1;
    }
    // The toggle needs a width above the native one: 240 offers nothing, 360 does. The adaptive
    // view below does not depend on the list, so it can be offered beside it.
    c.widescreen_offered = options.view_mode_fixed && options.launcher_widescreen_width > kNativeWidth && !list;
    c.adaptive_view_offered = options.view_mode_adaptive && options.resize_view_supported &&
                              options.resize_max_width > kNativeWidth;
}

void GbaLauncherConfig::set_patch_offer(const RunOptions& options) {
    RecompLauncherCConfig& c = record_;
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the path cannot be examined,
    // so an unreadable cache directory merely withdraws the offer.
    const bool cache = !inputs_.patch_cache_dir.empty() && std::filesystem::is_directory(inputs_.patch_cache_dir, ec);
    c.rom_patch_offered = options.launcher_rom_patching && cache ? 1 : 0;
    c.rom_patch_note = options.launcher_patch_note;
    c.rom_patch_cache_dir = inputs_.patch_cache_dir.c_str();
    c.rom_patch_expected_sha1 = options.launcher_patched_rom_sha1;
}

}  // namespace kelvarune::launcher

// The label set here differs from the one launcher_settings_supported looks for, so the ini
// catalogue neither loads nor saves anything for this profile.
extern "C" void launcher_profile_apply(RecompLauncherCConfig* config) {
    if (!config) return;
    config->system_label = "GAME BOY ADVANCE";
    config->system_id = "gba";
    config->media_noun = "ROM";
    config->player_count = 1;
    config->screen_kinds_offered = 1;
    config->bios_used = 1;
}
