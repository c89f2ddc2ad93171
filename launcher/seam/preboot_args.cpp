/*
 * Works on the argument vector in two stages around the launcher. First the launcher's own
 * switches are filtered out and noted in a PrebootScan, which launcher_may_show weighs against the
 * environment and the host. Later the stored settings are turned into session options and appended
 * to the same vector. The functions share no state beyond what is passed in.
 */
#include "launcher/seam/preboot_args.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kelvarune::launcher {

namespace {

// Options of runs that show no launcher: headless, driven, replayed or asking for help.
constexpr std::string_view kNonInteractive[] = {
    "--tcp",      "--steps",      "--frames", "--dump-bmp", "--dump-png", "--no-window",
    "--load-state", "--replay-diagnostic", "--rom", "--help", "-h",
};

bool non_interactive(std::string_view argument) {
    return std::find(std::begin(kNonInteractive), std::end(kNonInteractive), argument) != std::end(kNonInteractive);
}

}  // namespace

PrebootScan scan_preboot_arguments(std::vector<std::string>& arguments) {
    PrebootScan scan;
    if (arguments.empty()) return scan;
    // Element 0 is copied rather than moved, and the loop starts at 1, so a program path is not
    // mistaken for a switch.
    std::vector<std::string> kept{arguments.front()};
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string& a = arguments[i];
        if (a == "--launcher") {
            scan.requested = true;
        } else if (a == "--no-launcher") {
            scan.refused = true;
        } else {
            // The test has to precede the move below, which empties the string.
            scan.non_interactive = scan.non_interactive || non_interactive(a);
            kept.push_back(std::move(a));
        }
    }
    arguments = std::move(kept);
    return scan;
}

bool launcher_refused_by_environment() {
    const char* value = std::getenv("KELVARUNE_NO_LAUNCHER");
    // Unset, "" and "0" do not refuse; "1" and "no" both do, since only the first character is
    // looked at.
    return value && *value && *value != '0';
}

bool launcher_may_show(const PrebootScan& scan, const RunOptions& options) {
    if (scan.non_interactive) return false;
    // An explicit "--launcher" outweighs both "--no-launcher" and the environment, but not the
    // test before it nor the netplay test after it.
    if (!scan.requested && (scan.refused || launcher_refused_by_environment())) return false;
    return !(options.host && options.host->netplay_active);
}

}  // namespace kelvarune::launcher

namespace kelvarune_seam {

namespace {

constexpr int kNativeWidth = 240;

void add(std::vector<std::string>& arguments, const char* option, std::string value) {
    arguments.emplace_back(option);
    arguments.push_back(std::move(value));
}

const char* bit(int32_t value) { return value ? "1" : "0"; }

struct ViewOffer {
    bool resize;  // a resize-driven view, wider than the native screen
    bool list;    // view-mode widths to choose from
};

// The width of the chosen view mode, the first when the index is out of range.
void add_listed_width(std::vector<std::string>& arguments, const SeamConfig& c, const kelvarune::RunOptions& o) {
    const int32_t count = o.launcher_view_mode_count;
    // With three modes, an index of 2 is used as it is, while 5 or -1 falls back to 0. The caller
    // has checked that the list holds at least one width.
    const int32_t index = c.aspect_index >= 0 && c.aspect_index < count ? c.aspect_index : 0;
    const int width = o.launcher_view_mode_widths[index];
    // A width of 240 or less adds nothing, so the option is passed only for a view wider than the
    // native one.
    if (width > kNativeWidth) add(arguments, "--view-width", std::to_string(width));
}

void add_widescreen_width(std::vector<std::string>& arguments, const kelvarune::RunOptions& o) {
    if (o.launcher_widescreen_width > kNativeWidth) {
        add(arguments, "--view-width", std::to_string(o.launcher_widescreen_width));
    }
}

// An adaptive view asks for resizing and, when windowed, also for a fixed width from the list or
// the widescreen value. Otherwise the two are alternatives: a list of widths comes first, then
// resizing if widescreen is on, then the single widescreen width. A game that offers none of these
// gets no view option.
void add_view(std::vector<std::string>& arguments, const SeamConfig& c, const kelvarune::RunOptions& o) {
    const ViewOffer offer{o.resize_view_supported && o.resize_max_width > kNativeWidth,
                          o.launcher_view_mode_count > 0 && o.launcher_view_mode_widths};
    if (c.adaptive_view && o.view_mode_adaptive) {
        if (offer.resize) {
            arguments.emplace_back("--resize-view");
            // In fullscreen "--resize-view" stands alone, without a width beside it.
            if (c.fullscreen) return;
        }
        if (offer.list) return add_listed_width(arguments, c, o);
        if (c.widescreen) add_widescreen_width(arguments, o);
        return;
    }
    if (offer.list) return add_listed_width(arguments, c, o);
    if (!c.widescreen) return;
    if (offer.resize) {
        arguments.emplace_back("--resize-view");
        return;
    }
    add_widescreen_width(arguments, o);
}

}  // namespace

void seam_append_setting_args(std::vector<std::string>& arguments, const SeamConfig& config,
                              const kelvarune::RunOptions& options) {
    add(arguments, "--scale", std::to_string(config.scale));
    add(arguments, "--volume", std::to_string(config.volume));
    add(arguments, "--linear-filter", bit(config.linear_filter));
    if (options.launcher_sharp_filter_offered) add(arguments, "--sharp-filter", bit(config.sharp_filter));
    if (options.launcher_affine_filter_offered) add(arguments, "--affine-filter", bit(config.affine_filter));
    const auto tokens = static_cast<int32_t>(std::size(kScreenTokens));
    // The index is checked again here because the record may not have passed through the loader.
    const int32_t screen = config.screen >= 0 && config.screen < tokens ? config.screen : 0;
    add(arguments, "--screen", kScreenTokens[screen]);
    // Windowed mode is expressed by leaving the option out. The value is joined with "=", unlike
    // the pairs made by add.
    if (config.fullscreen) arguments.push_back("--fullscreen=" + std::to_string(config.fullscreen));
    if (options.gyro_menu) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(config.gyro_sensitivity));
        add(arguments, "--gyro-sensitivity", text);
    }
    add_view(arguments, config, options);
}

}  // namespace kelvarune_seam
