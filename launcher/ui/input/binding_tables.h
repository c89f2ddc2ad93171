#pragma once
// The controller view's bindings section: one cell per bindable button of the configured player,
// each a label and one or two binding buttons that start a capture, the Auto Map walk that offers
// every button in turn, and Reset to Defaults.
#include "host/menu/launcher_theme.h"

struct LauncherModel;

namespace kelvarune::launcher {

void draw_bindings_section(LauncherModel* model, const LauncherTheme& theme);

// Whether an Auto Map walk runs (the loop keeps gamepad navigation off meanwhile).
bool automap_running();
// Whether this frame's Escape belongs to an Auto Map walk: one runs, or one ended on it this frame.
// The footer's Escape-to-quit then leaves it alone.
bool automap_holds_escape();

}  // namespace kelvarune::launcher
