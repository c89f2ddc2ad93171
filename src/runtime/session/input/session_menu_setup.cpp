// The session's menu as the window opens: its context, its standard items and its own items.
#include <vector>

#include "host/window/host_window.h"
#include "runtime/session/input/session_menu.h"

namespace kelvarune {

namespace {

constexpr uint64_t kStandardAssisted = 0x1C23;  // the save and load items move to Assist Tools
// Has the 0x6000 bits that kStandardAssisted lacks: without assist tools the standard menu brings
// the save and load items itself.
constexpr uint64_t kStandardPlain = 0x7C23;
constexpr uint64_t kViewModeItem = 0x4;
// In the view-mode mask, bit n stands for view mode n of RuntimeUiContext: 0x1 native, 0x2 mode 1,
// 0x4 mode 2.
constexpr uint32_t kFixedMode = 0x2;
constexpr uint32_t kAdaptiveMode = 0x4;
constexpr uint32_t kNativeWidth = 240;

constexpr int32_t kToggle = RECOMP_RUNTIME_UI_TOGGLE;
constexpr int32_t kRange = RECOMP_RUNTIME_UI_RANGE;
constexpr int32_t kAction = RECOMP_RUNTIME_UI_ACTION;
constexpr const char* kAssist = "Assist Tools";

// Starts from a zeroed item, so fields not set here stay zero. The default range of 0 to 1 suits
// toggles, and actions simply leave it as it is.
RecompRuntimeUiItem item(const char* key, const char* section, const char* label, const char* description,
                         int32_t kind, int32_t min = 0, int32_t max = 1, int32_t step = 1) {
    RecompRuntimeUiItem i{};
    i.key = key;
    i.section = section;
    i.label = label;
    i.description = description;
    i.kind = kind;
    i.min = min;
    i.max = max;
    i.step = step;
    return i;
}

// Native is offered in every case. The others need both the game's consent and a width above 240:
// a fixed view with max_view_width 284 and no adaptive view gives 0x1 | 0x2 = 0x3, while a maximum
// of exactly 240 adds nothing.
uint32_t view_modes(const RunOptions& o) {
    uint32_t modes = 0x1;
    if (o.view_mode_fixed && o.max_view_width > kNativeWidth) modes |= kFixedMode;
    if (o.view_mode_adaptive && o.resize_view_supported && o.resize_max_width > kNativeWidth) modes |= kAdaptiveMode;
    return modes;
}

void add_assist_actions(std::vector<RecompRuntimeUiItem>& items, const RunOptions& o) {
    items.push_back(item("system.save_state", kAssist, "Save state", "Save the current position to this slot.", kAction));
    items.push_back(item("system.load_state", kAssist, "Load state", "Restore the selected state slot.", kAction));
    items.push_back(item("assist.fast_forward", kAssist, "Fast-forward",
                         "Run without the normal frame limiter until switched off.", kToggle));
    items.push_back(item("assist.fast_forward_speed", kAssist, "Fast-forward speed",
                         "Target emulation multiplier while Fast-forward is active.", kRange, 2, 10, 1));
    // Without any rewind time there is no earlier point to return to, so the item is left out.
    if (o.rewind_seconds != 0) {
        items.push_back(item("assist.rewind", kAssist, "Rewind 1 second",
                             "Return to an earlier point kept in temporary memory.", kAction));
    }
}

// Builds the items beyond the standard ones, with the game's own last. A game item that reuses a
// key from the session's table is still answered by the session, because the callbacks search that
// table first.
std::vector<RecompRuntimeUiItem> session_items(const RuntimeUiContext& ctx, const RunOptions& o) {
    std::vector<RecompRuntimeUiItem> items;
    if (o.gyro_menu) {
        items.push_back(item("input.gyro_sensitivity", "Motion", "Gyro sensitivity",
                             "Adjust phone or controller motion steering.", kRange, 25, 400, 25));
    }
    if (o.assist_offered) {
        items.push_back(item("assist.enabled", kAssist, "Assist Tools", "Enable save states, fast-forward, and rewind.",
                             kToggle));
    }
    // Present with or without assist tools; only its section changes.
    items.push_back(item("system.state_slot", o.assist_offered ? kAssist : "System", "State slot",
                         "Slot used by Save state and Load state (slots 1-9 also have function-key shortcuts).", kRange,
                         1, ctx.state_slot_count, 1));
    if (o.assist_offered) add_assist_actions(items, o);
    items.push_back(item("display.fps_readout", "Display", "Show FPS", "Presents-per-second in the window title bar.",
                         kToggle));
    // The pointer is tested in the loop condition, so a null menu_items adds nothing whatever the
    // count says.
    for (uint64_t i = 0; o.menu_items && i < o.menu_item_count; ++i) items.push_back(o.menu_items[i]);
    return items;
}

}  // namespace

// The result keeps pointers to the window, the options and the sensitivity inside args, so all
// three must outlive it. Its menu pointer stays null until create_session_menu sets it.
RuntimeUiContext session_menu_context(HostWindow& window, const RunOptions& options, Args& args, bool has_window) {
    RuntimeUiContext ctx;
    ctx.window = &window;
    ctx.gyro_sensitivity = &args.gyro_sensitivity;
    const bool adaptive = args.resize_view && options.resize_view_supported &&
                          options.resize_max_width > kNativeWidth && has_window;
    // Adaptive wins over width. Otherwise a start-up width of 284 gives mode 1 and 240 gives mode
    // 0.
    ctx.view_mode = adaptive ? 2 : args.view_width > static_cast<int32_t>(kNativeWidth) ? 1 : 0;
    // 0 means the default of 9 slots; 3 stays 3, and 20 is cut to 10.
    ctx.state_slot_count = options.state_slots == 0 ? 9 : std::min<int32_t>(options.state_slots, 10);
    ctx.assist_gated = options.assist_offered != 0;
    // Assist state and speed start from what the window holds, not from the struct's defaults.
    ctx.assist_enabled = window.assist_tools_enabled();
    ctx.fast_forward_speed = window.fast_forward_multiplier();
    ctx.options = &options;
    return ctx;
}

RecompRuntimeUi* create_session_menu(RuntimeUiContext& ctx, const RunOptions& options) {
    const std::vector<RecompRuntimeUiItem> items = session_items(ctx, options);
    const uint32_t modes = view_modes(options);
    const char* title = options.title && *options.title ? options.title : "kelvarune";
    RecompRuntimeUiStandardParams p{};
    p.title = title;
    p.subtitle = "Game Boy Advance runtime settings";
    // The callbacks cast this pointer back to RuntimeUiContext, so it must be exactly that type.
    p.user_data = &ctx;
    p.get = runtime_ui_get;
    p.set = runtime_ui_set;
    p.action = runtime_ui_action;
    p.enabled = runtime_ui_enabled;
    p.get_text = runtime_ui_get_text;
    p.set_text = runtime_ui_set_text;
    p.theme_name = "gba";
    // The footer names the keys the event pump gives the menu.
    p.accept_label = "Return";
    p.back_label = "Escape";
    p.layout_flags = options.menu_flag ? RECOMP_RUNTIME_UI_LAYOUT_TOUCH : 0u;
    // The view-mode item appears only when there is a choice beyond native: a plain menu with
    // modes 0x3 gets 0x7C23 | 0x4 = 0x7C27.
    p.features = (options.assist_offered ? kStandardAssisted : kStandardPlain) | (modes != 0x1 ? kViewModeItem : 0);
    p.view_modes = modes;
    p.native_label = "Native";
    p.fixed_label = "16:9 fixed";
    p.adaptive_label = "Adaptive";
    p.extra_items = items.data();
    p.extra_count = items.size();
    // The same count bounds the slot item and the clamp in its setter, which keeps the three in
    // agreement.
    p.state_slot_max = ctx.state_slot_count;
    // Stored in the context because commands such as resume close the menu through it; a failed
    // creation leaves null there.
    ctx.menu = recomp_runtime_ui_create_standard(&p);
    return ctx.menu;
}

}  // namespace kelvarune
