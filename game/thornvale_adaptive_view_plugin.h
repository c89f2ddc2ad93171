#pragma once
// The game's one mod plugin, "thornvale.adaptive-view": a mod feature that names it switches the
// session's adaptive extended view on.

extern "C" {

// 1 once the plugin and its reset callback are registered, which a static initialiser does
// before main. The library's link options name it, so that a static link keeps the registration.
extern const int thornvale_register_adaptive_view_plugin;

}
