/*
 * Connects plugins compiled into the program to the running game. Registration fills a map of
 * activation functions and a list of reset callbacks; set_committed_plugins stores the resolved
 * plugins in the runtime, and activate_committed_plugins then clears earlier effects and calls
 * each plugin in turn. The switch calls write plain fields of the Runtime, while the publish calls
 * pass foreign graphics on only for a plugin in the committed list.
 */
#include "mods/mod_plugins.h"

#include <algorithm>
#include <map>
#include <utility>

#include "mods/mod_audio.h"
#include "mods/mod_function_hooks.h"
#include "mods/mod_runtime.h"

namespace kelvarune::mods {

namespace {

constexpr uint8_t kOpaqueCoverage = 16;
constexpr unsigned kNarrowestView = 240;
constexpr unsigned kWidestView = 65535;

// Function-local so that registrations from other static initialisers find them built.
std::vector<GbaModResetFn>& reset_callbacks() {
    static std::vector<GbaModResetFn> callbacks;
    return callbacks;
}

std::map<std::string, GbaModActivateFn, std::less<>>& registered_plugins() {
    static std::map<std::string, GbaModActivateFn, std::less<>> plugins;
    return plugins;
}

std::vector<ResolvedPlugin>& committed() { return state().committed.plugins; }

// The switches plugins set; each activation starts them from these values.
void reset_plugin_switches() {
    Runtime& runtime = state();
    runtime.adaptive_view_enabled = false;
    runtime.view_width = 0;
    // -1 means that no plugin has chosen; the setter itself can store only 0 or 1.
    runtime.diagnostic_replay_override = -1;
}

bool committed_plugin(const char* id) {
    if (!valid_id(id)) return false;
    const std::vector<ResolvedPlugin>& plugins = committed();
    // Looks in the committed list and not among the registered plugins, so being compiled in is
    // not enough to publish.
    return std::any_of(plugins.begin(), plugins.end(), [&](const ResolvedPlugin& p) { return p.plugin_id == id; });
}

// A publish call's caller and data: a null argument is refused before the id is looked at.
bool committed_caller(const char* id, const void* data) { return id && data && committed_plugin(id); }

bool coverage_in_range(const GbaForeignScreenOverlay& o) {
    for (uint32_t row = 0; row < o.height; ++row) {
        // With width 240 and stride 256, row 2 covers cells 512 to 751; the 16 cells after each
        // row are not checked.
        const uint8_t* cells = o.coverage + row * o.stride;
        if (std::any_of(cells, cells + o.width, [](uint8_t c) { return c > kOpaqueCoverage; })) return false;
    }
    return true;
}

// Only inside its own activation call may a plugin register its stream; the bracket closes even
// when the plugin leaves by an exception.
void activate_one(GbaModActivateFn activate) {
    struct StreamWindow {
        StreamWindow() { mod_audio_engine_private::begin_stream_activation(); }
        ~StreamWindow() { mod_audio_engine_private::end_stream_activation(); }
    } window;
    activate();
}

}  // namespace

GbaModActivateFn registered_plugin(std::string_view id) {
    const auto found = registered_plugins().find(id);
    return found == registered_plugins().end() ? nullptr : found->second;
}

void set_committed_plugins(std::vector<ResolvedPlugin> plugins) { committed() = std::move(plugins); }

void activate_committed_plugins() {
    // All clearing comes before the first activation, since run later it would wipe the hooks,
    // switches and sound that plugins have just set up. Reset callbacks follow the built-in
    // clearing and run in the order they were registered.
    reset_plugin_switches();
    gba::foreign_presentation_internal::clear();
    gba_mod_disable_all_function_hooks();
    gba_mod_audio_reset();
    for (GbaModResetFn fn : reset_callbacks()) fn();
    for (const ResolvedPlugin& plugin : committed()) {
        // An entry without a function is skipped. An exception from a plugin leaves the loop, so
        // those after it are not activated.
        if (plugin.activate) activate_one(plugin.activate);
    }
}

}  // namespace kelvarune::mods

namespace kelvarune {

void mod_runtime_activate_plugins() {
    if (mod_runtime_initialized()) mods::activate_committed_plugins();
}

}  // namespace kelvarune

namespace mods = kelvarune::mods;

int gba_mod_register_activation_plugin(const char* id, GbaModActivateFn activate) {
    if (!id || !activate || !mods::valid_id(id)) return 0;
    // emplace leaves an existing entry alone: the same function under the same id gives 1 again, a
    // different one gives 0 and the first stays.
    const auto [entry, added] = mods::registered_plugins().emplace(id, activate);
    return added || entry->second == activate ? 1 : 0;
}

int gba_mod_register_reset_callback(GbaModResetFn fn) {
    if (!fn) return 0;
    std::vector<GbaModResetFn>& callbacks = mods::reset_callbacks();
    if (std::find(callbacks.begin(), callbacks.end(), fn) == callbacks.end()) callbacks.push_back(fn);
    return 1;
}

int gba_mod_set_adaptive_view_enabled(int enabled) {
    mods::state().adaptive_view_enabled = enabled != 0;
    return 1;
}

int gba_mod_adaptive_view_enabled() { return mods::state().adaptive_view_enabled ? 1 : 0; }

int gba_mod_set_view_width(unsigned width) {
    // 0 is let through as the unset value; otherwise 239 is refused and 240 accepted.
    if (width != 0 && (width < mods::kNarrowestView || width > mods::kWidestView)) return 0;
    mods::state().view_width = width;
    return 1;
}

int gba_mod_view_width() { return static_cast<int>(mods::state().view_width); }

int gba_mod_set_diagnostic_replay_enabled(unsigned enabled) {
    // The parameter is unsigned, so -1 arrives as a large number and is refused; the unset state
    // comes back with the next activation.
    if (enabled > 1) return 0;
    mods::state().diagnostic_replay_override = static_cast<int32_t>(enabled);
    return 1;
}

int gba_mod_diagnostic_replay_enabled() { return mods::state().diagnostic_replay_override; }

int gba_mod_publish_foreign_background(const char* plugin_id, const uint16_t* colours) {
    if (!mods::committed_caller(plugin_id, colours)) return 0;
    gba::foreign_presentation_internal::set_background(colours);
    return 1;
}

int gba_mod_publish_foreign_obj_focus(const char* plugin_id, const GbaForeignObjFocusTransform* focus) {
    if (!mods::committed_caller(plugin_id, focus)) return 0;
    if (!gba::valid_foreign_obj_focus(focus)) return 0;
    gba::foreign_presentation_internal::set_obj_focus(focus);
    return 1;
}

int gba_mod_publish_foreign_screen_overlay(const char* plugin_id, const GbaForeignScreenOverlay* overlay) {
    if (!mods::committed_caller(plugin_id, overlay)) return 0;
    // The order matters: coverage_in_range follows the coverage pointer and dimensions, so the
    // general check has to pass first. A refusal leaves the overlay published before in place.
    if (!gba::valid_foreign_screen_overlay(overlay) || !mods::coverage_in_range(*overlay)) return 0;
    gba::foreign_presentation_internal::set_screen_overlay(overlay);
    return 1;
}

void gba_mod_clear_foreign_background() { gba::foreign_presentation_internal::set_background(nullptr); }

void gba_mod_clear_foreign_obj_focus() { gba::foreign_presentation_internal::set_obj_focus(nullptr); }

void gba_mod_clear_foreign_screen_overlay() { gba::foreign_presentation_internal::set_screen_overlay(nullptr); }

void gba_mod_runtime_activate_plugins_c() { kelvarune::mod_runtime_activate_plugins(); }

// Points into the runtime's own string, so a caller that keeps the text must copy it before the
// error changes.
const char* gba_mod_runtime_last_error_c() { return mods::state().last_error.c_str(); }
