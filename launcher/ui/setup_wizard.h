#pragma once
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

// The first-run setup wizard's modal, drawn every frame no mod commit runs; this build's wizard
// has no pages yet.
void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& theme);

}  // namespace kelvarune::launcher
