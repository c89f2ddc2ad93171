#pragma once
#include "host/menu/launcher_theme.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/platform/launcher_platform.h"

struct LauncherModel;

// The launcher's whole interactive life on the window the run window opened (GL context current,
// model and bind store loaded): frames until the user plays, quits or closes the window. Returns
// the launch result: 1 play, 2 quit, 3 play after a rebuild. Main thread only.
int launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme& theme);

namespace kelvarune::launcher {

inline constexpr int kLauncherPads = 8;

// The connected controllers, polled every frame the loop runs.
extern LauncherPadState g_pads[kLauncherPads];
extern int g_pad_count;
// The running loop's theme, for helpers that are not handed it.
extern const LauncherTheme* g_th;

}  // namespace kelvarune::launcher
