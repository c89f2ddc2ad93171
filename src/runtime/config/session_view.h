#pragma once
#include <cstdint>

#include "runtime/config/run_options.h"
#include "runtime/config/session_args.h"

namespace kelvarune {

// The inputs that decide how wide the session's view is.
struct ViewWidthRequest {
    int32_t view_width = kNativeViewWidth;  // the --view-width value
    bool resize_driven = false;
    bool fullscreen = false;
    bool developer_mode = false;  // KELVARUNE_WS_WIP
    bool mods_decide = false;     // the game opted in to the mod system's view choice
    int32_t mod_view_width = 0;   // 0 = no mod asks for a width
    bool mod_adaptive = false;
    uint16_t max_view_width = kNativeViewWidth;
    bool quiet = false;
};

struct ViewWidth {
    int32_t requested = kNativeViewWidth;   // W
    uint32_t effective = kNativeViewWidth;  // E
    uint32_t left = 0;
    uint32_t right = 0;
};

// W from the request and KELVARUNE_VIEW_WIDTH / KELVARUNE_WIDESCREEN, E clamped to what the game
// validated, and E split into margins with an odd column on the right. Prints the notes.
ViewWidth resolve_view_width(const ViewWidthRequest& request);

// Whether the view follows the window: requested, supported by the game, and a window open.
bool resolve_resize_driven_view(const RunOptions& options, const Args& args);

}  // namespace kelvarune
