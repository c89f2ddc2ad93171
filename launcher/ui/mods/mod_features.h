#pragma once
// The mods view's features tab: every feature of the selected package versions, grouped, each
// switched on and off on its own or all off at once, and the detail of the selected one with its
// files, findings and options.
#include "host/menu/launcher_theme.h"
#include "mods/mod_provider.h"

struct LauncherModel;

namespace kelvarune::launcher {

// One row of the list: the feature's index in the provider and its record; rebuilt every frame.
struct ModFeatureListItem {
    int index = 0;
    RecompLauncherCModFeature feature{};
};

void draw_mod_features(LauncherModel* model, const LauncherTheme& theme);

// The list order: group, then feature name, package id and feature id, each in byte order.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);

// Switches every visible enabled feature off; when the provider refuses one, the ones already
// switched off are switched back on and its reason is shown.
void mod_disable_all_features(LauncherModel* model);

}  // namespace kelvarune::launcher
