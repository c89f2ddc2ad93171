#pragma once
// Activation plugins and the flat interface they act through. Plugin code is built into the
// program and registered under an id before main; a mod's features name those ids, and only the
// plugins the last commit resolved may publish or take part in an activation.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gba/ppu/foreign_presentation.h"
#include "mods/manifest/mod_model.h"

extern "C" {

typedef void (*GbaModResetFn)();

// 0 for a null argument, an id that breaks the id rule, or an id already registered with
// another function (the first stays); else 1.
int gba_mod_register_activation_plugin(const char* id, GbaModActivateFn activate);
// 0 for null; else 1, appending fn once, in registration order.
int gba_mod_register_reset_callback(GbaModResetFn fn);

// Stores 1 for any non-zero value; always 1.
int gba_mod_set_adaptive_view_enabled(int enabled);
// Accepts 0 (no request) or 240..65535; else 0.
int gba_mod_set_view_width(unsigned width);
// The extended-view width mods ask for, 0 = none.
int gba_mod_view_width();
// Accepts only 0 and 1, so -1 (no say) comes back only through activation.
int gba_mod_set_diagnostic_replay_enabled(unsigned enabled);
// A mod's say on diagnostic recording: -1 none, 0 off, 1 on.
int gba_mod_diagnostic_replay_enabled();

// kelvarune::mod_runtime_activate_plugins for callers without the namespaced interface.
void gba_mod_runtime_activate_plugins_c();
// The runtime's last error, owned by the runtime until the next call that sets it.
const char* gba_mod_runtime_last_error_c();

// Each names the calling plugin, which must be among the committed ones; the data is not
// copied, so the caller keeps it alive and unchanged until it clears or replaces it.
int gba_mod_publish_foreign_background(const char* plugin_id, const uint16_t* colours);
int gba_mod_publish_foreign_obj_focus(const char* plugin_id, const GbaForeignObjFocusTransform* focus);
int gba_mod_publish_foreign_screen_overlay(const char* plugin_id, const GbaForeignScreenOverlay* overlay);
void gba_mod_clear_foreign_background();
void gba_mod_clear_foreign_obj_focus();
void gba_mod_clear_foreign_screen_overlay();

}

namespace kelvarune::mods {

// The function registered under `id`, or null.
GbaModActivateFn registered_plugin(std::string_view id);

// What the last successful commit resolved (the runtime's committed plugins), one per plugin id
// in plugin-id order.
void set_committed_plugins(std::vector<ResolvedPlugin> plugins);

// Brings the mod-facing state to its defaults, runs the reset callbacks in registration order,
// then the committed plugins in order.
void activate_committed_plugins();

}  // namespace kelvarune::mods
