/*
 * Settles how wide the session's view is and whether it follows the host window. For the width, a
 * starting value passes through the environment and then the mod system's choice; the result is
 * raised to at least 240, capped, and split into side margins. The resize decision is separate and
 * reads only the run options and parsed arguments. Notes go to stderr unless the quiet flag is
 * set, which never changes a result.
 */
#include "runtime/config/session_view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/text_parse.h"

namespace kelvarune {

namespace {

constexpr uint32_t kLargestViewWidth = 896;

const char* yes_no(bool v) { return v ? "yes" : "no"; }

// KELVARUNE_VIEW_WIDTH wins when valid; otherwise KELVARUNE_WIDESCREEN adds columns on both sides.
int32_t width_from_environment(int32_t width, bool quiet) {
    if (const char* text = std::getenv("KELVARUNE_VIEW_WIDTH")) {
        int32_t value = 0;
        if (parse_int(text, value) && value >= kNativeViewWidth) return value;
        if (!quiet) {
            std::fprintf(stderr, "[kelvarune:runtime] ignoring invalid KELVARUNE_VIEW_WIDTH='%s' (expected >= 240)\n",
                         text);
        }
    }
    if (const char* text = std::getenv("KELVARUNE_WIDESCREEN")) widescreen_view_width(text, width);
    return width;
}

int32_t requested_width(const ViewWidthRequest& r) {
    int32_t w = r.resize_driven && r.fullscreen ? kNativeViewWidth : r.view_width;
    w = width_from_environment(w, r.quiet);
    // Mods have the last word once the game opts in: a positive mod width beats even the
    // environment, and without one or an adaptive mod the view returns to 240.
    if (!r.mods_decide) return w;
    if (r.mod_view_width >= 1) return r.mod_view_width;
    return r.mod_adaptive ? w : kNativeViewWidth;
}

void print_clamp_notes(const ViewWidthRequest& r, const ViewWidth& v) {
    if (r.quiet) return;
    if (v.effective == kNativeViewWidth && v.requested != kNativeViewWidth && r.max_view_width <= kNativeViewWidth) {
        if (!r.developer_mode) {
            std::fprintf(stderr,
                         "[kelvarune:runtime] extended view requested at %dx160, but this game has not opted in; "
                         "rendering faithful 240x160\n",
                         v.requested);
        }
    } else if (static_cast<int64_t>(v.effective) < v.requested) {
        std::fprintf(stderr,
                     "[kelvarune:runtime] requested view %dx160 exceeds this game's validated maximum; clamping to "
                     "%ux160\n",
                     v.requested, v.effective);
    }
}

}  // namespace

ViewWidth resolve_view_width(const ViewWidthRequest& request) {
    ViewWidth v;
    v.requested = requested_width(request);
    // Raising to 240 comes before the cast, since a negative width would turn into a huge unsigned
    // one.
    const uint32_t wanted = static_cast<uint32_t>(std::max(v.requested, kNativeViewWidth));
    // Developer mode ignores the game's maximum; otherwise 0 becomes 240 and 2000 becomes 896.
    const uint32_t cap = request.developer_mode
                             ? kLargestViewWidth
                             : std::clamp<uint32_t>(request.max_view_width, kNativeViewWidth, kLargestViewWidth);
    v.effective = std::min(wanted, cap);
    // The cap is at least 240, so neither subtraction wraps. For 427 columns, left is 213 - 120 =
    // 93 and right is 94.
    v.left = v.effective / 2 - kNativeViewWidth / 2;
    v.right = v.effective - kNativeViewWidth - v.left;
    print_clamp_notes(request, v);
    return v;
}

bool resolve_resize_driven_view(const RunOptions& options, const Args& args) {
    if (!args.resize_view) return false;
    // The support flag alone is not enough: a maximum of 240 leaves no room to widen.
    const bool capable = options.resize_view_supported && options.resize_max_width > kNativeViewWidth;
    const bool enabled = capable && args.window;
    if (args.quiet) return enabled;
    std::fprintf(stderr, "[kelvarune:runtime] resize-driven request: capability=%s window=%s max=%u enabled=%s\n",
                 yes_no(capable), yes_no(args.window), static_cast<unsigned>(options.resize_max_width),
                 yes_no(enabled));
    if (!capable) {
        std::fprintf(stderr,
                     "[kelvarune:runtime] resize-driven view requested, but this game has not opted in; rendering "
                     "faithful/fixed view\n");
    } else if (!enabled) {
        std::fprintf(
            stderr,
            "[kelvarune:runtime] resize-driven view requires a host window; rendering the configured fixed view\n");
    }
    return enabled;
}

}  // namespace kelvarune
