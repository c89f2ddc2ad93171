#pragma once
// The mods view's installed packages tab and the banner of packages that failed to load. Every
// record comes from the mod provider each frame and every change goes back to it at once; the
// game sees the selection when PLAY commits it.
#include "host/menu/launcher_theme.h"
#include "mods/mod_provider.h"

struct LauncherModel;

namespace kelvarune::launcher {

void draw_mod_packages(LauncherModel* model, const LauncherTheme& theme);
void draw_mod_catalog_diagnostics(LauncherModel* model, const LauncherTheme& theme);

// The packages tab's search: the query anywhere in name, id, author and description joined by
// single spaces, ASCII letters without case.
bool mod_text_matches(const char* query, const RecompLauncherCModPackage& package);

}  // namespace kelvarune::launcher
