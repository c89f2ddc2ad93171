#pragma once
// The netplay service's error codes in the user's words, and a match the service announces taken
// over as the launch: checked against this machine's copy of the game and its mods, stored in the
// settings and ended with the play result.
#include "launcher/launcher_model.h"

namespace kelvarune::launcher {

// Turns the service's last error code into the status line or a dialog, then clears it; at most
// one code per call.
void np_ingest_last_error(LauncherModel* model, const RecompLauncherCNetplayCallbacks* service);
// Takes the pending launch when this machine can play it; call after launch_pending answers yes.
void np_try_launch(LauncherModel* model);

}  // namespace kelvarune::launcher
