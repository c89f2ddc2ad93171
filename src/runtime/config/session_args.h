#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gba/bios/gba_bios.h"
#include "gba/cart/gba_rom_header.h"
#include "runtime/config/run_options.h"

namespace kelvarune {

// The GBA screen's width; the view is never narrower.
inline constexpr int32_t kNativeViewWidth = 240;

// Every setting of one session, layered: defaults, game.toml, command line, environment.
struct Args {
    std::string config_path = "game.toml";
    std::string short_name;
    std::string bios_path;
    std::string bios_sha1 = gba::kRetailBiosSha1;
    uint32_t bios_crc32 = 0;
    std::string rom_path;
    std::string rom_sha1;
    uint32_t rom_crc32 = 0;
    std::string save_path;
    std::string state_dir;
    std::optional<gba::SaveType> save_type;
    uint64_t save_size = 0;
    int32_t steps = 16;
    int32_t frames = -1;
    int32_t scale = 3;
    int32_t tcp_port = 0;
    bool steps_given = false;
    bool frames_given = false;
    bool window_chosen = false;
    bool quiet = false;
    bool window = false;
    bool uncapped = false;
    std::string dump_bmp;
    std::string dump_png;
    std::string load_state;
    std::string replay_diagnostic;
    std::string screen;
    int32_t fullscreen = 0;
    int32_t volume = 100;
    bool linear_filter = false;
    bool sharp_filter = false;
    bool affine_filter = false;
    float gyro_sensitivity = 0.25f;
    bool audio_shadow = false;
    bool bios_hle = false;
    bool bios_hle_keep_intro = false;
    int32_t bios_skip_intro = -1;
    int32_t view_width = kNativeViewWidth;
    bool resize_view = false;
    bool touch_emulation = false;
    bool view_density = false;
    float view_zoom = 1.0f;
    int32_t tcp_observe_port = 0;
};

// Flags whose value is the next argument; the configuration-path scan and parse_cli share it.
inline constexpr std::array<std::string_view, 26> kCliValueFlags = {
    "--config",     "--bios",         "--rom",           "--bios-sha1",         "--rom-sha1",
    "--rom-crc32",  "--steps",        "--frames",        "--scale",             "--tcp",
    "--tcp-observe", "--dump-bmp",    "--dump-png",      "--load-state",        "--view-width",
    "--widescreen", "--save",         "--save-path",     "--gyro-sensitivity",  "--sharp-filter",
    "--linear-filter", "--affine-filter", "--screen",    "--volume",            "--replay-diagnostic",
    "--state-dir",
};

// 240 + 2 * N columns (N on each side) must still fit the 32-bit view width.
inline constexpr int32_t kWidescreenMarginMax = 1073741703;

// The view width for a widescreen margin N in text, when N is a whole number 0..kWidescreenMarginMax.
bool widescreen_view_width(std::string_view text, int32_t& width);

// The start-up defaults, with the game's title and expected ROM identity from its launch description.
Args default_args(const RunOptions& options);

bool cli_flag_takes_value(std::string_view flag);

// One line of the help for each option the parser takes, from the parser's own tables.
struct OptionHelp {
    std::string usage;  // the flag and the name of its value
    std::string text;
};
std::vector<OptionHelp> cli_option_help();

// Applies argv[1..argc-1]; stops at the first bad argument (earlier ones keep their effect).
bool parse_cli(int argc, const char* const* argv, Args& args, std::string* error);

// The environment layer, applied after the command line. KELVARUNE_RESIZE_VIEW counts only when
// `resize_view_from_env` (the game leaves that choice to the mod system otherwise).
void apply_environment(Args& args, bool resize_view_from_env);

}  // namespace kelvarune
