#include "runtime/session/start/session_start.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/sha1.h"
#include "gba/ppu/extended_view.h"
#include "host/asset_picker.h"
#include "host/dialogs.h"
#include "host/exe_dir.h"
#include "host/window/host_window.h"
#include "mods/mod_runtime.h"
#include "base/file_read.h"
#include "runtime/config/game_config.h"
#include "runtime/session/servers/session_netplay.h"
#include "base/text_parse.h"

namespace kelvarune {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kRomMinSize = 192;
constexpr uint64_t kRomMaxSize = 64ull << 20;

// Each list ends with the empty string that the literal's own terminator supplies.
constexpr char kBiosFilter[] = "GBA BIOS (*.bin;*.BIN)\0*.bin;*.BIN\0All Files (*.*)\0*.*\0";
constexpr char kRomFilter[] = "GBA ROM (*.gba;*.GBA)\0*.gba;*.GBA\0All Files (*.*)\0*.*\0";

// Start-up failures and notes are one line each; false so that failures can return it.
bool report(const char* prefix, const std::string& text) {
    std::fprintf(stderr, "[kelvarune:runtime] %s%s\n", prefix, text.c_str());
    return false;
}

std::string program_path(int argc, char** argv) { return argc > 0 && argv[0] ? argv[0] : ""; }

// A configuration path that names nothing (or cannot be asked about) means "no configuration".
bool config_present(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status);
}

bool load_options(int argc, char** argv, const RunOptions& options, Args& args) {
    args = default_args(options);
    scan_config_path(argc, argv, args);
    std::string error;
    if (!load_config(args, &error) && config_present(args.config_path)) return report("", error);
    if (!parse_cli(argc, argv, args, &error)) return report("", error);
    return true;
}

float gyro_calibration(const RunOptions& options, const Args& args) {
    const float calibration = options.gyro_calibration;
    const float chosen = std::isfinite(calibration) && calibration > 0.0f ? calibration : 1.0f;
    if (options.gyro_menu && chosen != 1.0f) {
        std::fprintf(stderr, "gyro_sensitivity: user=%.2fx calibration=%.2f effective=%.2fx\n",
                     args.gyro_sensitivity, chosen, args.gyro_sensitivity * chosen);
    }
    return chosen;
}

bool start_mods(int argc, char** argv, const RunOptions& options, const Args& args) {
    const fs::path exe_dir = argc > 0 ? fs::path(executable_dir(argv[0])) : fs::path(".");
    std::string error;
    if (mod_runtime_initialize(exe_dir / "mods", options.game_id, lower_ascii(args.rom_sha1), &error)) return true;
    return report("mods unavailable: ", error);
}

AssetSpec bios_spec(const Args& args) {
    AssetSpec spec;
    spec.display_name = "GBA BIOS";
    spec.dialog_filter = kBiosFilter;
    spec.dialog_title = "Select your GBA BIOS dump (gba_bios.bin)";
    spec.remember_file = "bios.cfg";
    spec.expected_size = gba::GbaBios::kSize;
    spec.expected_sha1 = args.bios_sha1.empty() ? gba::kRetailBiosSha1 : args.bios_sha1.c_str();
    spec.expected_crc32 = args.bios_crc32;
    spec.remember_choice = 1;
    return spec;
}

AssetSpec rom_spec(const Args& args) {
    AssetSpec spec;
    spec.display_name = args.short_name.empty() ? "game ROM" : args.short_name.c_str();
    spec.dialog_filter = kRomFilter;
    spec.dialog_title = "Select the game ROM (.gba)";
    spec.remember_file = "rom.cfg";
    spec.expected_sha1 = args.rom_sha1.c_str();
    spec.expected_crc32 = args.rom_crc32;
    spec.remember_choice = 1;
    return spec;
}

void given_path_failed(const AssetResult& failed) {
    std::fprintf(stderr, "[kelvarune:runtime] cannot use %s: %s\n", failed.path.c_str(), failed.error.c_str());
}

// A run refused for its missing digest still names a given ROM that cannot be used, so that one
// run tells of both mistakes and the mistyped path first.
void name_unusable_given_rom(const Args& args) {
    if (args.rom_path.empty()) return;
    const AssetResult checked = validate_asset_path(args.rom_path, rom_spec(args));
    if (!checked.ok) given_path_failed(checked);
}

// A run that asked for no window shows no dialog either, and neither does one without a display.
bool shows_dialogs(const Args& args) {
    const bool headless = args.steps_given || args.frames_given || args.tcp_port >= 1 || (args.window_chosen && !args.window);
    return !headless && file_dialog_available();
}

bool resolve(std::string& path, const AssetSpec& spec, const std::string& anchor, const char* failure,
             const Args& args) {
    ResolveRules rules;
    rules.may_ask = shows_dialogs(args);
    rules.given_failed = given_path_failed;
    AssetResult result = resolve_asset(path, spec, anchor, rules);
    if (!result.ok) return report(failure, result.error);
    path = std::move(result.path);
    return true;
}

constexpr char kNoDisplayNote[] =
    "[kelvarune:runtime] no display found (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset): running one frame "
    "headless; add --frames N to run N frames headless\n";

// Without a chosen run mode a session opens a window when it can, else it runs one frame headless;
// true for that frame when it was no choice but the missing display.
bool choose_run_mode(Args& args, bool netplay) {
    if (netplay || args.steps_given || args.frames_given || args.tcp_port >= 1) return false;
    if (!args.window_chosen && HostWindow::is_available()) {
        args.window = true;
        args.quiet = true;
    } else if (!args.window && args.replay_diagnostic.empty()) {
        args.frames = 1;
        args.frames_given = true;
        return !args.window_chosen;
    }
    return false;
}

bool load_rom(SessionStart& start) {
    std::string error;
    if (!read_file(start.args.rom_path, start.rom, error)) return report("", error);
    if (start.rom.size() < kRomMinSize || start.rom.size() > kRomMaxSize) {
        std::fprintf(stderr, "[kelvarune:runtime] invalid ROM size: %zu bytes\n", start.rom.size());
        return false;
    }
    start.rom_sha1 = lower_ascii(gba::sha1(start.rom.data(), start.rom.size()).hex());
    if (start.rom_sha1 != lower_ascii(start.args.rom_sha1)) {
        std::fprintf(stderr, "[kelvarune:runtime] ROM SHA-1 mismatch: got %s expected %s\n", start.rom_sha1.c_str(),
                     start.args.rom_sha1.c_str());
        return false;
    }
    start.header = gba::parse_rom(start.rom.data(), start.rom.size());
    if (!start.header.valid) return report("invalid ROM header: ", start.header.error);
    return true;
}

void print_loaded(const SessionStart& start) {
    const gba::RomHeader& h = start.header;
    std::printf("bios_loaded sha1=%s size=%zu\n", start.bios.sha1_hex.c_str(), size_t{gba::GbaBios::kSize});
    std::printf("rom_loaded sha1=%s size=%zu title=\"%s\" code=%s entry=0x%08x save=%s signature=%s\n",
                start.rom_sha1.c_str(), start.rom.size(), h.title.c_str(), h.game_code.c_str(), h.entry_target,
                gba::save_type_name(h.save_type), h.save_signature.c_str());
}

bool commit_mods(const RunOptions& options, SessionStart& start) {
    std::string error;
    if (!mod_runtime_commit(start.args.rom_path, &error)) {
        return report("cannot launch with selected mods: ", error);
    }
    mod_runtime_activate_plugins();
    if (options.extended_view_opt_in) start.args.resize_view = gba_mod_adaptive_view_enabled() != 0;
    return true;
}

// Everything up to the verified files; false after the failure's line.
bool prepare(int argc, char** argv, const RunOptions& options, SessionStart& start, bool netplay) {
    Args& args = start.args;
    start.program_path = program_path(argc, argv);
    for (int i = 0; i < argc; ++i) start.command_line.emplace_back(argv[i] ? argv[i] : "");
    if (!load_options(argc, argv, options, args)) return false;
    start.gyro_calibration = gyro_calibration(options, args);
    // Both ends of a netplay session must draw the same picture.
    g_ws_affine_filter_enabled = netplay || !args.affine_filter ? 0 : 1;
    // The mod system decides the resize-driven view for a game that opted in.
    if (options.extended_view_opt_in) args.resize_view = false;
    if (options.game_id && *options.game_id && !netplay) start.mods_in_use = start_mods(argc, argv, options, args);
    const std::string anchor = program_path(argc, argv);
    if (!resolve(args.bios_path, bios_spec(args), anchor, "BIOS resolution failed: ", args)) return false;
    if (args.rom_sha1.empty()) {
        name_unusable_given_rom(args);
        return report("", "missing expected ROM SHA-1; refusing to launch (per-game TOML must set [rom].sha1)");
    }
    if (!resolve(args.rom_path, rom_spec(args), anchor, "ROM resolution failed: ", args)) return false;
    start.no_display = choose_run_mode(args, netplay);
    std::string error;
    // The resolver has already compared the digest with the configured one (a mismatch only warns).
    if (!start.bios.load_from_file(args.bios_path, "", &error)) return report("", error);
    return load_rom(start);
}

}  // namespace

std::optional<int> start_session(int argc, char** argv, const RunOptions& options, SessionStart& start) {
    const bool netplay = netplay_boot_requested(options);
    if (!prepare(argc, argv, options, start, netplay)) return 1;
    if (netplay) return netplay_handoff(start, options, argc > 0 ? argv[0] : nullptr);
    if (start.no_display) {
        std::fputs(kNoDisplayNote, stderr);
        std::fflush(stderr);
    }
    if (!start.args.quiet) print_loaded(start);
    if (start.mods_in_use && !commit_mods(options, start)) return 1;
    return std::nullopt;
}

}  // namespace kelvarune
