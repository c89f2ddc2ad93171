#pragma once
#include <cstdint>

#include "gba/cart/gba_solar.h"
#include "host/menu/runtime_ui.h"
#include "runtime/config/run_options.h"
#include "runtime/config/session_args.h"

namespace kelvarune {

class HostWindow;

// What the in-game menu reads and changes. Settings that live in the window are read and written
// on the window; requests the frame loop carries out wait here until host service or the view
// step takes them (and clears them).
struct RuntimeUiContext {
    HostWindow* window = nullptr;
    RecompRuntimeUi* menu = nullptr;
    float* gyro_sensitivity = nullptr;
    int32_t view_mode = 0;  // 0 native, 1 "16:9 fixed", 2 "Adaptive"
    bool view_mode_pending = false;
    int32_t state_slot = 1;
    int32_t state_slot_count = 9;
    int32_t pending_save_slot = 0;  // 0 = none
    int32_t pending_load_slot = 0;
    bool rewind_requested = false;
    bool assist_gated = false;
    bool assist_enabled = true;
    bool fast_forward = false;
    int32_t fast_forward_speed = 4;
    const RunOptions* options = nullptr;
};

// The six answers the menu calls back with the context as its user data; 1 = handled (for
// runtime_ui_enabled: usable).
int runtime_ui_get(void* user, const RecompRuntimeUiItem* item, int* out);
int runtime_ui_set(void* user, const RecompRuntimeUiItem* item, int value);
int runtime_ui_action(void* user, const RecompRuntimeUiItem* item);
int runtime_ui_enabled(void* user, const RecompRuntimeUiItem* item);
int runtime_ui_get_text(void* user, const RecompRuntimeUiItem* item, char* buffer, uint64_t size);
int runtime_ui_set_text(void* user, const RecompRuntimeUiItem* item, const char* text);

// The context as the session fills it when the window opens; `view_width` is the start-up view's.
RuntimeUiContext session_menu_context(HostWindow& window, const RunOptions& options, Args& args, bool has_window);

// The menu's standard items, view modes and the session's own items, over `ctx` (which must
// outlive the menu); null when the menu cannot be built.
RecompRuntimeUi* create_session_menu(RuntimeUiContext& ctx, const RunOptions& options);

// The solar sensor's brightness in the session: the hotkeys' override level, else the game's
// provider, else dark.
inline constexpr int kSolarSteps[] = {0, 8, 16, 24, 31, 63, 95, 127, 159};
extern int (*g_solar_game_provider)();
extern int32_t g_solar_override_step;  // -1 = no override
int solar_host_brightness();
// Puts the session between the cartridge's sensor and the game's provider, with no override.
void install_solar_brightness(gba::GbaSolarSensor& sensor, int (*game_provider)());

}  // namespace kelvarune
