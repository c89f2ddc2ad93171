/*
 * Builds the Args of a session from the launch description, the command line and the environment.
 * default_args gives the starting values, parse_cli walks the arguments through two tables, one of
 * flags with a value and one of plain switches, and apply_environment overlays the variables that
 * are set. The setters write straight into the shared Args, so the last writer of a field wins and
 * a failed parse leaves the earlier arguments applied. The help text is made from the same tables.
 */
#include "runtime/config/session_args.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/env_switch.h"
#include "base/fail.h"
#include "base/text_parse.h"

namespace kelvarune {

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// Computed in 64 bits so that the check itself cannot overflow; it proves that the widest margin
// still gives a width that fits in int32_t.
static_assert(kNativeViewWidth + 2 * int64_t{kWidescreenMarginMax} <= kIntMax);

// Both bounds are inclusive, and out is written only once the value has passed, so a refused
// argument leaves the field alone.
bool read_int(std::string_view text, int32_t lo, int32_t hi, int32_t& out) {
    int32_t value = 0;
    if (!parse_int(text, value) || value < lo || value > hi) return false;
    out = value;
    return true;
}

// Accepts only the numbers 0 and 1; words such as "on" are refused.
bool read_bit(std::string_view text, bool& out) {
    int32_t value = 0;
    if (!read_int(text, 0, 1, value)) return false;
    out = value != 0;
    return true;
}

bool read_gyro(std::string_view text, float& out) {
    // strtof needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    // The first test catches text with no number, including an empty one, where end equals both
    // the start and the end. The second refuses trailing characters, as in "1.5x".
    if (end == copy.c_str() || end != copy.c_str() + copy.size()) return false;
    // The finite test is needed for NaN, which compares false with both bounds and would otherwise
    // pass.
    if (!std::isfinite(value) || value < 0.25f || value > 4.0f) return false;
    out = value;
    return true;
}

template <std::string Args::*Field>
bool set_text(Args& args, std::string_view value) {
    args.*Field = value;
    return true;
}

template <std::string Args::*Field>
bool set_lower(Args& args, std::string_view value) {
    args.*Field = lower_ascii(std::string(value));
    return true;
}

// The bounds are template arguments, so each option's range stands in its table row; left out,
// they admit every int32_t.
template <int32_t Args::*Field, int32_t Lo = kIntMin, int32_t Hi = kIntMax>
bool set_int(Args& args, std::string_view value) {
    return read_int(value, Lo, Hi, args.*Field);
}

template <bool Args::*Field>
bool set_bit(Args& args, std::string_view value) {
    return read_bit(value, args.*Field);
}

// Sets the field and marks it given, which is what makes a budget count.
template <int32_t Args::*Field, bool Args::*Given, int32_t Lo = kIntMin>
bool set_budget(Args& args, std::string_view value) {
    if (!read_int(value, Lo, kIntMax, args.*Field)) return false;
    args.*Given = true;
    return true;
}

// Choosing the debug server also silences the start-up lines, as --window does.
bool set_tcp(Args& args, std::string_view value) {
    if (!read_int(value, kIntMin, kIntMax, args.tcp_port)) return false;
    args.quiet = true;
    return true;
}

// Passes the result on, so a bad margin is an error here, while the same key in a configuration
// file is ignored.
bool set_widescreen(Args& args, std::string_view value) { return widescreen_view_width(value, args.view_width); }

bool set_rom_crc32(Args& args, std::string_view value) {
    args.rom_crc32 = parse_hex_u32(value);
    return true;
}

bool set_gyro(Args& args, std::string_view value) { return read_gyro(value, args.gyro_sensitivity); }

// The path was taken by the configuration-path scan before the file was read.
bool skip_config(Args&, std::string_view) { return true; }

// An option whose apply can return false must have a rejected text, since apply_value_option hands
// that pointer to fail. The rows with null use setters that always return true.
struct ValueOption {
    std::string_view flag;
    bool (*apply)(Args&, std::string_view);
    const char* rejected;  // null when every value is accepted
    const char* value;     // the value's name in the help
    const char* help;
};

// Every flag here must also be in kCliValueFlags. The configuration-path scan knows only that list
// and would otherwise take the option's value for a positional path. Options sharing a field, such
// as --save and --save-path or --view-width and --widescreen, override each other in argument
// order.
constexpr ValueOption kValueOptions[] = {
    {"--config", skip_config, nullptr, "<path>", "the per-game configuration file to read (default game.toml)"},
    {"--bios", set_text<&Args::bios_path>, nullptr, "<path>", "the GBA BIOS image"},
    {"--rom", set_text<&Args::rom_path>, nullptr, "<path>", "the game's ROM image"},
    {"--bios-sha1", set_lower<&Args::bios_sha1>, nullptr, "<hex>",
     "the BIOS digest to expect (default: the retail BIOS)"},
    {"--rom-sha1", set_lower<&Args::rom_sha1>, nullptr, "<hex>",
     "the ROM digest to expect; every ROM needs one unless the build carries a translation"},
    {"--rom-crc32", set_rom_crc32, nullptr, "<hex>", "the ROM's CRC-32"},
    {"--steps", set_budget<&Args::steps, &Args::steps_given>, "invalid --steps value", "<n>",
     "run n guest slices headless, then stop"},
    // A negative frame budget would never end the run.
    {"--frames", set_budget<&Args::frames, &Args::frames_given, 0>, "invalid --frames value", "<n>",
     "run n frames (headless unless --window), then stop"},
    {"--scale", set_int<&Args::scale>, "invalid --scale value", "<n>",
     "window size in multiples of 240x160 (default 3)"},
    {"--tcp", set_tcp, "invalid --tcp value", "<port>", "run headless behind the debug server on this localhost port"},
    {"--dump-bmp", set_text<&Args::dump_bmp>, nullptr, "<path>", "write the final frame as a BMP file"},
    {"--dump-png", set_text<&Args::dump_png>, nullptr, "<path>", "write the final frame as a PNG file"},
    {"--load-state", set_text<&Args::load_state>, nullptr, "<path>", "start from this saved state"},
    {"--view-width", set_int<&Args::view_width, kNativeViewWidth>, "invalid --view-width value (expected >= 240)",
     "<n>", "picture width in pixels, 240 or more (extended view)"},
    {"--tcp-observe", set_int<&Args::tcp_observe_port, 1, 65535>, "invalid --tcp-observe port", "<port>",
     "serve the debug server on this port beside the window"},
    {"--widescreen", set_widescreen, "invalid --widescreen value (expected >= 0)", "<n>",
     "widen the picture by n pixels on each side"},
    {"--save", set_text<&Args::save_path>, nullptr, "<path>", "the battery save file (default: beside the ROM)"},
    {"--save-path", set_text<&Args::save_path>, nullptr, "<path>", "the same as --save"},
    {"--replay-diagnostic", set_text<&Args::replay_diagnostic>, nullptr, "<path>",
     "play a diagnostic recording back and check it frame by frame"},
    {"--state-dir", set_text<&Args::state_dir>, nullptr, "<path>",
     "the folder of the state slots (default: beside the ROM)"},
    {"--screen", set_text<&Args::screen>, nullptr, "<name>", "the handheld screen whose colours the picture imitates"},
    {"--volume", set_int<&Args::volume, 0, 100>, "invalid --volume value (expected 0..100)", "<0..100>",
     "sound volume in percent"},
    {"--linear-filter", set_bit<&Args::linear_filter>, "invalid --linear-filter value (expected 0 or 1)", "<0|1>",
     "smooth the scaled picture"},
    {"--sharp-filter", set_bit<&Args::sharp_filter>, "invalid --sharp-filter value (expected 0 or 1)", "<0|1>",
     "scale in whole pixels first, then smooth the rest"},
    {"--affine-filter", set_bit<&Args::affine_filter>, "invalid --affine-filter value (expected 0 or 1)", "<0|1>",
     "filter rotated and scaled layers"},
    {"--gyro-sensitivity", set_gyro, "invalid --gyro-sensitivity value (expected 0.25..4.00)", "<0.25..4.00>",
     "tilt sensitivity of the gyro sensor"},
};

// A missing --gyro-sensitivity value reads as a bad value, not as a missing one.
constexpr std::string_view kMissingIsRejected = "--gyro-sensitivity";

struct Switch {
    std::string_view flag;
    void (*apply)(Args&);
    const char* help;
};

// The lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr. For opposite pairs such as --bios-hle and --no-bios-hle the last one given wins.
constexpr Switch kSwitches[] = {
    {"--resize-view", [](Args& a) { a.resize_view = true; }, "the picture follows the window's shape"},
    {"--touch-emulation", [](Args& a) { a.touch_emulation = true; }, "the mouse acts as a finger on a touch screen"},
    {"--view-density", [](Args& a) { a.view_density = true; }, "size the picture by the screen's pixel density"},
    {"--fullscreen", [](Args& a) { a.fullscreen = 1; }, "open the window borderless fullscreen"},
    {"--quiet", [](Args& a) { a.quiet = true; }, "leave out the start-up lines"},
    {"--bios-hle", [](Args& a) { a.bios_hle = true; }, "answer BIOS calls in the program instead of the BIOS image"},
    {"--no-bios-hle", [](Args& a) { a.bios_hle = false; }, "run the BIOS image's own code"},
    {"--bios-hle-keep-intro", [](Args& a) { a.bios_hle_keep_intro = true; }, "with --bios-hle, still show the intro"},
    {"--bios-skip-intro", [](Args& a) { a.bios_skip_intro = 1; }, "start the game without the BIOS intro"},
    {"--no-bios-skip-intro", [](Args& a) { a.bios_skip_intro = 0; }, "show the BIOS intro"},
    {"--uncapped", [](Args& a) { a.uncapped = true; }, "run as fast as the machine can"},
    {"--window",
     [](Args& a) {
         // Records that the player decided, which the window field alone cannot show; --no-window
         // sets it too.
         a.window_chosen = true;
         a.quiet = true;
         a.window = true;
     },
     "open the window (the default when there is a display)"},
    {"--no-window",
     [](Args& a) {
         a.window_chosen = true;
         a.window = false;
     },
     "run headless"},
    // main has already answered a help request before the session starts.
    {"--help", [](Args&) {}, "print this help"},
    {"-h", [](Args&) {}, "the same as --help"},
};

// The number is accepted only in this joined form. In "--fullscreen 2" the switch sets mode 1 and
// the "2" is read as a positional configuration path.
constexpr std::string_view kFullscreenJoined = "--fullscreen=";

const ValueOption* find_value_option(std::string_view arg) {
    for (const ValueOption& option : kValueOptions) {
        if (option.flag == arg) return &option;
    }
    return nullptr;
}

const Switch* find_switch(std::string_view arg) {
    for (const Switch& s : kSwitches) {
        if (s.flag == arg) return &s;
    }
    return nullptr;
}

// The next argument, whatever it looks like; null with `message` set when there is none.
const char* take_value(int argc, const char* const* argv, int& index, std::string_view flag, std::string& message) {
    // Catches a table row that was not added to kCliValueFlags as soon as the option is used.
    if (!cli_flag_takes_value(flag)) {
        message = "internal: value flag " + std::string(flag) + " is missing from kCliValueFlags";
        return nullptr;
    }
    if (index + 1 >= argc) {
        message = "missing value for " + std::string(flag);
        return nullptr;
    }
    // Advances the caller's loop index, so parse_cli does not look at the value as an argument of
    // its own. A value that begins with a dash is therefore taken as it is.
    return argv[++index];
}

bool apply_value_option(const ValueOption& option, int argc, const char* const* argv, int& index, Args& args,
                        std::string* error) {
    std::string message;
    const char* value = take_value(argc, argv, index, option.flag, message);
    // The message is either the row's rejected text or the one take_value wrote, so a missing
    // value is reported even for rows where rejected is null.
    if (!value) return fail(error, option.flag == kMissingIsRejected ? option.rejected : message);
    if (!option.apply(args, value)) return fail(error, option.rejected);
    return true;
}

bool apply_fullscreen_joined(std::string_view arg, Args& args, std::string* error) {
    int32_t mode = 0;
    if (!parse_int(arg.substr(kFullscreenJoined.size()), mode)) {
        return fail(error, "invalid --fullscreen value (expected 0..2)");
    }
    // Only text that is not a number is refused. Numbers outside the range are clamped: 7 becomes
    // 2 and -1 becomes 0.
    args.fullscreen = std::clamp(mode, 0, 2);
    return true;
}

struct EnvSwitch {
    const char* name;
    bool Args::*field;
};

// Only plain bool fields fit here; bios_skip_intro takes 0 or 1 and resize_view depends on the
// caller, so apply_environment handles both itself.
constexpr EnvSwitch kEnvSwitches[] = {
    {"KELVARUNE_BIOS_HLE", &Args::bios_hle},
    {"KELVARUNE_BIOS_HLE_KEEP_INTRO", &Args::bios_hle_keep_intro},
    {"KELVARUNE_TOUCH_EMULATION", &Args::touch_emulation},
    {"KELVARUNE_VIEW_DENSITY", &Args::view_density},
};

void apply_env_observe_port(Args& args) {
    const char* value = env_text("KELVARUNE_TCP_OBSERVE");
    if (!value) return;
    // strtol stops at the first character that is not a digit, so "9000x" gives 9000. Text without
    // a number gives 0, which the range test below ignores without an error.
    const long port = std::strtol(value, nullptr, 10);
    if (port >= 1 && port <= 65535) args.tcp_observe_port = static_cast<int32_t>(port);
}

void apply_env_view_zoom(Args& args) {
    const char* value = env_text("KELVARUNE_VIEW_ZOOM");
    if (!value) return;
    const double zoom = std::strtod(value, nullptr);
    // NaN fails both comparisons, so it is ignored like a zoom out of range.
    if (zoom >= 0.25 && zoom <= 4.0) args.view_zoom = static_cast<float>(zoom);
}

}  // namespace

// The margin is added on both sides: with a native width of 240, "40" gives 240 + 2 * 40 = 320. On
// failure width keeps its value, which the configuration file's setter relies on.
bool widescreen_view_width(std::string_view text, int32_t& width) {
    int32_t margin = 0;
    if (!read_int(text, 0, kWidescreenMarginMax, margin)) return false;
    width = kNativeViewWidth + 2 * margin;
    return true;
}

// Null or empty strings leave the defaults of Args in place. The title serves as the short name
// until a configuration file sets one, so it can also take part in the names of the region files.
Args default_args(const RunOptions& options) {
    Args args;
    if (options.title && *options.title) args.short_name = options.title;
    if (options.expected_rom_sha1 && *options.expected_rom_sha1) args.rom_sha1 = lower_ascii(options.expected_rom_sha1);
    args.rom_crc32 = options.expected_rom_crc32;
    return args;
}

std::vector<OptionHelp> cli_option_help() {
    std::vector<OptionHelp> lines;
    for (const ValueOption& o : kValueOptions) lines.push_back({std::string(o.flag) + " " + o.value, o.help});
    // The joined form is matched by its prefix and has no table row, so its help line is added by
    // hand.
    lines.push_back({std::string(kFullscreenJoined) + "<0..2>", "open the window windowed, borderless or exclusive"});
    for (const Switch& s : kSwitches) lines.push_back({std::string(s.flag), s.help});
    return lines;
}

// Shared by the configuration-path scan and take_value, so both agree on which arguments consume
// the next one.
bool cli_flag_takes_value(std::string_view flag) {
    return std::find(kCliValueFlags.begin(), kCliValueFlags.end(), flag) != kCliValueFlags.end();
}

bool parse_cli(int argc, const char* const* argv, Args& args, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // i is passed by reference and may move on by one when the option takes its value.
        if (const ValueOption* option = find_value_option(arg)) {
            if (!apply_value_option(*option, argc, argv, i, args, error)) return false;
        } else if (const Switch* s = find_switch(arg)) {
            s->apply(args);
        } else if (arg.substr(0, kFullscreenJoined.size()) == kFullscreenJoined) {
            if (!apply_fullscreen_joined(arg, args, error)) return false;
        } else if (arg.empty() || arg.front() == '-') {
            // The joined fullscreen form also begins with a dash, so its test has to come before
            // this one. An empty argument is refused here, and testing for it first keeps front()
            // from being called on empty text.
            return fail(error, "unknown argument " + std::string(arg));
        }
        // Anything else is the positional configuration path, taken before the file was read.
    }
    return true;
}

// A variable that is set overwrites the field either way, so it can turn a switch off as well as
// on. Whether it beats the command line depends on whether the caller runs this after parse_cli.
void apply_environment(Args& args, bool resize_view_from_env) {
    for (const EnvSwitch& s : kEnvSwitches) {
        if (const char* value = env_text(s.name)) args.*s.field = switch_text_on(value);
    }
    if (const char* value = env_text("KELVARUNE_BIOS_SKIP_INTRO")) args.bios_skip_intro = switch_text_on(value) ? 1 : 0;
    // The caller decides whether the environment may change resize_view; when it may not, the
    // variable is not even read.
    if (resize_view_from_env) {
        if (const char* value = env_text("KELVARUNE_RESIZE_VIEW")) args.resize_view = switch_text_on(value);
    }
    apply_env_observe_port(args);
    apply_env_view_zoom(args);
}

}  // namespace kelvarune
