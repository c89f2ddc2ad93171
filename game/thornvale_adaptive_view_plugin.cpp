#include "game/thornvale_adaptive_view_plugin.h"

#include "mods/mod_plugins.h"

namespace {

constexpr char kPluginId[] = "thornvale.adaptive-view";

// Every activation first resets, so the view stays adaptive only while a mod asks for it.
void reset_adaptive_view() { gba_mod_set_adaptive_view_enabled(0); }

int activate_adaptive_view() { return gba_mod_set_adaptive_view_enabled(1); }

int register_plugin() {
    const int reset = gba_mod_register_reset_callback(reset_adaptive_view);
    const int plugin = gba_mod_register_activation_plugin(kPluginId, activate_adaptive_view);
    return reset && plugin ? 1 : 0;
}

}  // namespace

const int thornvale_register_adaptive_view_plugin = register_plugin();
